// action_game_state.h - hands the run's score, lives, health and captions to the legacy actions.
#pragma once

// Installs the run state behind the score, lives, health and caption actions.
void ActionGameState_Install();
