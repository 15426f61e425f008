// builtins_math.h - registration of the math built-ins (type tests, arithmetic, trigonometry,
// geometry and the comparison epsilon), in their designed order.
#pragma once

void InitMathFunctions();
