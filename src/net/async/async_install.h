// async_install.h - puts the asynchronous pump into the step and the HTTP reaper into the pump.
#pragma once

void AsyncRequests_Install();
