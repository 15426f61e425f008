// action_game_state.cpp - the legacy actions read and change the run's score, lives and health
// and replace its captions through these accessors.
#include "app/action_game_state.h"

#include "datafile/run_state.h"
#include "runtime/value/value.h"
#include "world/action_builtins.h"

namespace {

// Ownership: the field holds one record, which is released and replaced by a new one. A null text
// becomes an empty caption, so the field isn't left null.
void ReplaceCaption(StringRecord** caption, const char* text) {
    StringRecord::Release(*caption);
    *caption = StringRecord::New(text ? text : "");
}

void SetCaptions(bool showScore, const char* score, bool showLives, const char* lives, bool showHealth,
                 const char* health) {
    g_Run.showScore = showScore;
    g_Run.showLives = showLives;
    g_Run.showHealth = showHealth;
    ReplaceCaption(&g_Run.captionScore, score);
    ReplaceCaption(&g_Run.captionLives, lives);
    ReplaceCaption(&g_Run.captionHealth, health);
    // Raised even when the new texts equal the old ones, since nothing is compared.
    g_Run.captionChanged = true;
}

}  // namespace

void ActionGameState_Install() {
    ActionGameState state;
    state.getScore = [] { return g_Run.score; };
    // The setters store the number as given. SV_Lives and SV_Health in
    // builtin_variables_global.cpp also raise an event when the value runs out; these don't.
    state.setScore = [](double v) { g_Run.score = v; };
    state.getLives = [] { return g_Run.lives; };
    state.setLives = [](double v) { g_Run.lives = v; };
    state.getHealth = [] { return g_Run.health; };
    state.setHealth = [](double v) { g_Run.health = v; };
    state.setCaptions = SetCaptions;
    Action_SetGameState(state);
}
