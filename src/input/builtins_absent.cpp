// builtins_absent.cpp - built-ins of services this platform does not offer (advertising,
// analytics, achievements and social networks, cloud saves, phone tiles, Windows store apps, push
// notifications, console platforms). Each is registered so that scripts written for other
// platforms run, and each answers at once with a fixed value, some with a console line.
#include <cstring>
#include <string>

#include "data/builtins/builtin_table.h"
#include "data/file/file_names.h"
#include "input/builtins_platform_internal.h"
#include "input/platform_services.h"
#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/packed_names.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Binds a long list of script function names to a handful of small routines. The kServices,
// kPhoneTiles and kPush tables name a routine for each entry, while the ConsoleName tables hold a
// name and a count and share one routine per table. The three functions at the end hand these
// tables to the function registry. The routines keep no state of their own; the cloud ones take a
// request id from the platform seams. The BUILTIN macro gives them one common parameter list,
// which is what lets a table hold any of them.
#define BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

// The highest slot number AdSlotValid accepts: 4 passes and 5 raises the error.
constexpr int32_t LAST_AD_SLOT = 4;

// The kind is compared as it stands, with no conversion: the text "5" is a string here and fails
// IsReal. Neither helper knows whether the argument exists, so callers must test argc before they
// index args.
bool IsString(const RValue* v) { return v->Kind() == KIND_STRING; }
bool IsReal(const RValue* v) { return v->Kind() == KIND_NUMBER; }

// Writes nothing, so the result stays as the caller set it up before the call. Where a script
// needs a definite answer, an entry should use F_Zero, F_MinusOne or F_Empty instead.
BUILTIN(F_LeftAlone) {}
BUILTIN(F_Zero) { Value_SetReal(result, 0); }
// Serves single entries in kServices and kPush as well as the whole of kConsoleNames, so a change
// here reaches hundreds of names.
BUILTIN(F_MinusOne) { Value_SetReal(result, -1); }
// The text counterpart of F_Zero, for entries such as extension_stubfunc_string whose result has
// to be a string.
BUILTIN(F_Empty) { Value_SetString(result, ""); }

// Posting needs a logged-in achievement service, which this platform never has: only the
// arguments are checked.
BUILTIN(F_AchievementPost) {
    // Set before the checks, so the result is 0 on each path, including the two that report an
    // error.
    Value_SetReal(result, 0);
    // The count comes first because the type test reads args[0] and args[1]. A call with ("score",
    // 10) passes both tests and has no further effect; (10, "score") passes the count and fails
    // the type test.
    if (argc != 2) {
        Error_Report("Illegal argument count", false);
    } else if (!IsString(&args[0]) || !IsReal(&args[1])) {
        Error_Report("Illegal argument type", false);
    }
}

// Prints a trace line and answers 0 without looking at its argument, so a wrong type raises no
// error here, unlike in F_AchievementPost.
BUILTIN(F_AchievementEvent) {
    Value_SetReal(result, 0);
    DebugConsole->Output("Calling F_Jaxo_AchievementEvent\n");
}

// Gives the number the cloud routines return to the script. It comes from a function installed in
// the platform seams; with none installed the answer is 0, which is also what those routines leave
// as the result after a failed check.
int32_t CurrentRequestId() {
    // The seams are asked for on each call instead of being remembered, and the pointer is tested
    // before use because it may be null.
    const PlatformServiceSeams& seams = PlatformServices_Seams();
    return seams.currentRequestId ? seams.currentRequestId() : 0;
}

// Two arguments, of which the first or the second is a string; false after the error.
bool CloudArgumentsValid(int argc, const RValue* args) {
    // The count is settled first because the next test reads both arguments. Both failures are
    // reported here, so a caller that gets false just returns and adds no message of its own.
    if (argc != 2) {
        Error_Report("Illegal argument count", false);
        return false;
    }
    // One string in either place is enough: ("a", 1) and (1, "a") both pass, while (1, 2) is
    // refused.
    if (!IsString(&args[0]) && !IsString(&args[1])) {
        Error_Report("Illegal argument type", false);
        return false;
    }
    return true;
}

// Checks the arguments, loads the named file whole, drops it again and answers with the current
// request id. The load decides the outcome: a file that can't be read leaves the result at 0 and
// prints a console line. The second argument is not used beyond the kind test.
BUILTIN(F_CloudFileSave) {
    Value_SetReal(result, 0);
    if (!CloudArgumentsValid(argc, args)) return;
    const char* name = JXGS(args, 0);
    int64_t size = 0;
    // Stays null when neither place has the file and also when a load gives nothing back, so the
    // one test further down covers both cases.
    uint8_t* bytes = nullptr;
    // The save area is asked first, so a file saved there hides a bundled one of the same name.
    // The bundle is tried only when the save area has no such file, not when loading from the save
    // area fails.
    if (LoadSave_SaveFileExists(name)) {
        bytes = LoadSave_LoadSaveFile(name, &size);
    } else if (LoadSave_BundleFileExists(name)) {
        bytes = LoadSave_LoadBundleFile(name, &size);
    }
    if (!bytes) {
        MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // The loaded block belongs to this routine and has to be released on this path; the failing
    // path above returns with a null pointer and has nothing to free.
    MM_FREE(bytes);  // nothing is sent
    // Replaces the 0 stored at the start, now that the file is known to be readable.
    Value_SetReal(result, CurrentRequestId());
}

// Follows F_CloudFileSave without the file: two arguments that pass the shared check are enough to
// get the request id, and the text itself is not read.
BUILTIN(F_CloudStringSave) {
    Value_SetReal(result, 0);
    if (!CloudArgumentsValid(argc, args)) return;
    Value_SetReal(result, CurrentRequestId());
}

// Takes no arguments, so there is nothing to check and the request id is the result straight away.
BUILTIN(F_CloudSynchronise) { Value_SetReal(result, CurrentRequestId()); }

// False after the error for a slot above the last.
bool AdSlotValid(int argc, const RValue* args, int i) {
    // A missing argument counts as valid. F_AdsDisable depends on this, since it serves both
    // ads_disable, entered with one argument, and Jaxo_DisableAds, entered with none. Without this
    // test JXGI32 would be asked for an argument that isn't there.
    if (i >= argc) return true;
    if (JXGI32(args, i) > LAST_AD_SLOT) {
        Error_Report("Illegal advertising slot number", false);
        return false;
    }
    return true;
}

// The returned flag is dropped because there is no further work to skip; the error report is the
// whole effect of a bad slot. The result is not written.
BUILTIN(F_AdsDisable) { AdSlotValid(argc, args, 0); }
BUILTIN(F_AdsGetDisplaySize) {
    // Stored before the slot check, so the size is 0 whether or not the slot is accepted. The
    // width and height functions share this routine.
    Value_SetReal(result, 0);
    AdSlotValid(argc, args, 0);
}
// The slot is the third argument here, hence index 2; the two before it are not read.
BUILTIN(F_AdsMove) { AdSlotValid(argc, args, 2); }

// Checks the arguments after the first in pairs and sends nothing. The argument at index 0 is not
// examined and the result is not written. The table entry has a count of -1, so the routine works
// from argc itself.
BUILTIN(F_AnalyticsEventExt) {
    // The bound i + 1 < argc keeps the second half of each pair inside args. With argc 5 the pairs
    // are (1, 2) and (3, 4); with argc 1 the loop body never runs.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!IsString(&args[i]) || !IsReal(&args[i + 1])) {
            Error_Show("malformed analytics parameter must be string, number pair", false);
            // The first bad pair ends the check, so one call shows at most one error however many
            // pairs are malformed.
            return;
        }
    }
}

// ----- Windows Phone tiles -----

void PhoneNotSupported() { MainConsole->Output("Windows Phone functionality not supported on this platform\n"); }

// One copy is made for each tile function, differing in the name and the argument word it prints.
// A routine isn't told under which name the script called it, so the name has to be built into the
// function. Both parameters are pointers that need named arrays with static storage: a string
// literal can't be a template argument, which is why kTitle and the arrays after it exist.
template <const char* Name, const char* Word>
BUILTIN(F_PhoneTile) {
    Value_SetReal(result, 0);
    // The count is tested first so that args[0] is read only when it exists. Calling
    // winphone_tile_title with the number 5 prints "incorrect arguments to winphone_tile_title(
    // title )". A wrong call gets this console line and a result of 0, with no error report.
    if (argc == 1 && IsString(&args[0])) {
        PhoneNotSupported();
    } else {
        MainConsole->Output("incorrect arguments to %s( %s )\n", Name, Word);
    }
}

// Ignores its arguments and leaves the result alone, whereas F_PhoneTileWideContent prints the
// same line and also stores 0.
BUILTIN(F_PhoneTileNotSupported) { PhoneNotSupported(); }
BUILTIN(F_PhoneTileWideContent) {
    Value_SetReal(result, 0);
    PhoneNotSupported();
}
// The table entry has a count of -1, so the limit of one to nine file names is kept here and not
// by the entry.
BUILTIN(F_PhoneTileCycleImages) {
    Value_SetReal(result, 0);
    // The order matters: argc >= 1 is settled before args[0] is read. The kind of the first
    // argument is tested, while the second to ninth are not looked at.
    if (argc >= 1 && argc <= 9 && IsString(&args[0])) {
        PhoneNotSupported();
        return;
    }
    // Reached with no arguments, with ten or more, and with a first argument that is not a string.
    // Unlike F_PhoneTile, this path reports an error as well as printing the expected form.
    MainConsole->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    Error_Report("Illegal argument count", false);
}

// The words F_PhoneTile prints as the expected argument. They are arrays at namespace scope
// because their addresses serve as template arguments.
constexpr char kTitle[] = "title", kContent[] = "content", kFilename[] = "filename";
// Each of these arrays is used twice in kPhoneTiles, as the registered name and as the name in the
// message, so the two can't drift apart when the text is edited. A new function of this sort needs
// an array here and an entry there.
constexpr char kTileTitle[] = "winphone_tile_title", kTileBackTitle[] = "winphone_tile_back_title",
               kTileBackContent[] = "winphone_tile_back_content",
               kTileBackContentWide[] = "winphone_tile_back_content_wide",
               kTileFrontImage[] = "winphone_tile_front_image",
               kTileFrontImageSmall[] = "winphone_tile_front_image_small",
               kTileFrontImageWide[] = "winphone_tile_front_image_wide",
               kTileBackImage[] = "winphone_tile_back_image",
               kTileBackImageWide[] = "winphone_tile_back_image_wide",
               kTileIconImage[] = "winphone_tile_icon_image",
               kTileSmallIconImage[] = "winphone_tile_small_icon_image",
               kTileSmallBackgroundImage[] = "winphone_tile_small_background_image";

// Each entry gives a name, its routine and its argument count. Several functions appear under two
// names, such as achievement_post and Jaxo_PostAchievement, and share a routine, so a change to
// that routine reaches both. The counts of such a pair may still differ: ads_enable has 3 and
// Jaxo_EnableAds has 5. Moving an entry between F_LeftAlone and F_Zero changes what a script gets
// back, from the result the caller prepared to a definite 0.
constexpr BuiltinEntry kServices[] = {
    {"achievement_login", F_LeftAlone, 0},
    {"Jaxo_LoginAchievements", F_LeftAlone, 0},
    {"achievement_logout", F_LeftAlone, 0},
    {"Jaxo_LogoutAchievements", F_LeftAlone, 0},
    {"achievement_post", F_AchievementPost, 2},
    {"Jaxo_PostAchievement", F_AchievementPost, 2},
    {"achievement_post_score", F_AchievementPost, 2},
    {"Jaxo_PostScore", F_AchievementPost, 2},
    {"achievement_increment", F_AchievementPost, 2},
    {"achievement_available", F_Zero, 0},
    {"Jaxo_AchievementsAvailable", F_Zero, 0},
    {"achievement_login_status", F_Zero, 0},
    {"Jaxo_OF_IsOnline", F_Zero, 0},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_reset", F_LeftAlone, 0},
    {"achievement_show_achievements", F_LeftAlone, 0},
    {"achievement_show_leaderboards", F_LeftAlone, 0},
    {"achievement_load_friends", F_LeftAlone, 0},
    {"achievement_get_challenges", F_LeftAlone, 0},
    {"achievement_show", F_LeftAlone, 2},
    {"achievement_get_pic", F_LeftAlone, 1},
    {"achievement_show_challenge_notifications", F_LeftAlone, 3},
    {"achievement_load_leaderboard", F_Zero, 4},
    {"achievement_get_info", F_Zero, 1},
    {"achievement_load_progress", F_Zero, 0},
    {"achievement_send_challenge", F_Zero, 5},
    {"achievement_map_achievement", F_LeftAlone, 2},
    {"Jaxo_OF_AddAchievement", F_LeftAlone, 2},
    {"achievement_map_leaderboard", F_LeftAlone, 3},
    {"Jaxo_OF_AddLeaderboard", F_LeftAlone, 3},
    {"openfeint_start", F_LeftAlone, 0},
    {"Jaxo_OF_StartDashboard", F_LeftAlone, 0},
    {"openfeint_send_challenge", F_LeftAlone, 3},
    {"Jaxo_OF_SendChallenge", F_LeftAlone, 3},
    {"openfeint_send_invite", F_LeftAlone, 1},
    {"Jaxo_OF_SendInvite", F_LeftAlone, 1},
    {"openfeint_send_social", F_LeftAlone, 3},
    {"Jaxo_OF_SendSocial", F_LeftAlone, 3},
    {"openfeint_set_url", F_LeftAlone, 1},
    {"Jaxo_OF_SetURL", F_LeftAlone, 1},
    {"openfeint_send_result", F_LeftAlone, 2},
    {"Jaxo_OF_SendChallengeResult", F_LeftAlone, 2},
    {"openfeint_accept_challenge", F_Empty, 0},
    {"Jaxo_OF_AcceptChallenge", F_Empty, 0},
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
    {"ads_enable", F_LeftAlone, 3},
    {"Jaxo_EnableAds", F_LeftAlone, 5},
    {"ads_event", F_LeftAlone, 1},
    {"ads_event_preload", F_LeftAlone, 1},
    {"ads_engagement_launch", F_LeftAlone, 1},
    {"ads_setup", F_LeftAlone, 2},
    {"ads_set_reward_callback", F_LeftAlone, 1},
    {"ads_disable", F_AdsDisable, 1},
    {"Jaxo_DisableAds", F_AdsDisable, 0},
    {"ads_get_display_width", F_AdsGetDisplaySize, 1},
    {"ads_get_display_height", F_AdsGetDisplaySize, 1},
    {"ads_move", F_AdsMove, 3},
    {"ads_interstitial_available", F_Zero, 0},
    {"ads_interstitial_display", F_Zero, 0},
    {"ads_engagement_available", F_Zero, 1},
    {"ads_engagement_active", F_Zero, 1},
    {"clickable_add", F_LeftAlone, 6},
    {"clickable_add_ext", F_LeftAlone, 8},
    {"clickable_change", F_LeftAlone, 4},
    {"clickable_change_ext", F_LeftAlone, 5},
    {"clickable_delete", F_LeftAlone, 1},
    {"clickable_exists", F_LeftAlone, 1},
    {"clickable_set_style", F_LeftAlone, 2},
    {"shop_leave_rating", F_LeftAlone, 4},
    {"Jaxo_LeaveRating", F_LeftAlone, 4},
    {"analytics_event", F_LeftAlone, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
    {"device_get_tilt_x", F_Zero, 0},
    {"Jaxo_GetTiltX", F_Zero, 0},
    {"device_get_tilt_y", F_Zero, 0},
    {"Jaxo_GetTiltY", F_Zero, 0},
    {"device_get_tilt_z", F_Zero, 0},
    {"Jaxo_GetTiltZ", F_Zero, 0},
    {"device_is_keypad_open", F_Zero, 0},
    {"Jaxo_IsKeypadOpen", F_Zero, 0},
    {"os_powersave_enable", F_LeftAlone, 1},
    {"os_lock_orientation", F_Zero, 1},
    {"os_request_permission", F_Zero, 1},
    {"os_check_permission", F_Zero, 1},
    {"Jaxo_GetPlatform", F_Zero, 0},
    {"Jaxo_GetCPUDetails", F_Zero, 0},
    {"Jaxo_GetSessionKey", F_Zero, 0},
    {"Jaxo_GetDevice", F_MinusOne, 0},
    {"extension_stubfunc_real", F_Zero, 0},
    {"extension_stubfunc_string", F_Empty, 0},
};

// In the F_PhoneTile entries the array given as the name must also be the first template argument,
// or the message would name a different function. The last five entries can use plain literals
// because their routines don't take the name as a template argument.
constexpr BuiltinEntry kPhoneTiles[] = {
    {kTileTitle, F_PhoneTile<kTileTitle, kTitle>, 1},
    {kTileBackTitle, F_PhoneTile<kTileBackTitle, kTitle>, 1},
    {kTileBackContent, F_PhoneTile<kTileBackContent, kContent>, 1},
    {kTileBackContentWide, F_PhoneTile<kTileBackContentWide, kContent>, 1},
    {kTileFrontImage, F_PhoneTile<kTileFrontImage, kFilename>, 1},
    {kTileFrontImageSmall, F_PhoneTile<kTileFrontImageSmall, kFilename>, 1},
    {kTileFrontImageWide, F_PhoneTile<kTileFrontImageWide, kFilename>, 1},
    {kTileBackImage, F_PhoneTile<kTileBackImage, kFilename>, 1},
    {kTileBackImageWide, F_PhoneTile<kTileBackImageWide, kFilename>, 1},
    {kTileIconImage, F_PhoneTile<kTileIconImage, kFilename>, 1},
    {kTileSmallIconImage, F_PhoneTile<kTileSmallIconImage, kFilename>, 1},
    {kTileSmallBackgroundImage, F_PhoneTile<kTileSmallBackgroundImage, kFilename>, 1},
    {"winphone_tile_count", F_PhoneTileNotSupported, 1},
    {"winphone_tile_background_color", F_PhoneTileNotSupported, 1},
    {"winphone_tile_background_colour", F_PhoneTileNotSupported, 1},
    {"winphone_tile_wide_content", F_PhoneTileWideContent, 2},
    {"winphone_tile_cycle_images", F_PhoneTileCycleImages, -1},
};

// A table entry without a routine: AddNames supplies one for the whole table. The count follows
// the other tables, including the -1 entries, and has to fit in an int8_t because AddNames narrows
// it.
struct ConsoleName {
    const char* name;
    int argc;
};

// Console platforms and video playback: one routine that answers -1.
constexpr ConsoleName kConsoleNames[] = {
    {"ps4_share_screenshot_enable", 1},
    {"ps4_share_video_enable", 1},
    {"ps4_touchpad_mouse_enable", 1},
    {"xboxone_get_user_count", 0},
    {"xboxone_get_user", 1},
    {"xboxone_get_activating_user", 1},
    {"xboxone_user_is_active", 1},
    {"xboxone_user_is_guest", 1},
    {"xboxone_user_is_signed_in", 1},
    {"xboxone_user_is_remote", 1},
    {"xboxone_gamedisplayname_for_user", 1},
    {"xboxone_appdisplayname_for_user", 1},
    {"xboxone_user_id_for_user", 1},
    {"xboxone_agegroup_for_user", 1},
    {"xboxone_gamerscore_for_user", 1},
    {"xboxone_reputation_for_user", 1},
    {"xboxone_user_for_pad", 1},
    {"xboxone_pad_count_for_user", 1},
    {"xboxone_pad_for_user", 2},
    {"xboxone_sponsor_for_user", 2},
    {"xboxone_show_account_picker", 2},
    {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2},
    {"xboxone_generate_player_session_id", 0},
    {"xboxone_set_savedata_user", 1},
    {"xboxone_get_savedata_user", 0},
    {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0},
    {"xboxone_is_suspending", 0},
    {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0},
    {"xboxone_show_help", 1},
    {"xboxone_fire_event", -1},
    {"xboxone_get_stats_for_user", -1},
    {"xboxone_stats_setup", 2},
    {"xboxone_stats_set_stat_real", 3},
    {"xboxone_stats_set_stat_int", 3},
    {"xboxone_stats_set_stat_string", 3},
    {"xboxone_stats_delete_stat", 2},
    {"xboxone_stats_get_stat", 2},
    {"xboxone_stats_get_stat_names", 1},
    {"xboxone_stats_add_user", 1},
    {"xboxone_stats_remove_user", 1},
    {"xboxone_stats_flush_user", 2},
    {"xboxone_stats_get_leaderboard", 6},
    {"xboxone_stats_get_social_leaderboard", 7},
    {"xboxone_achievements_set_progress", 3},
    {"xboxone_set_rich_presence", 3},
    {"xboxone_matchmaking_create", 4},
    {"xboxone_matchmaking_find", 3},
    {"xboxone_matchmaking_start", 1},
    {"xboxone_matchmaking_stop", 1},
    {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1},
    {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2},
    {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_matchmaking_join_session", 3},
    {"xboxone_matchmaking_set_find_timeout", 1},
    {"xboxone_chat_add_user_to_channel", 2},
    {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 2},
    {"xboxone_chat_get_muted", 1},
    {"xboxone_chat_add_user", 1},
    {"xboxone_chat_remove_user", 1},
    {"xboxone_chat_set_communication_relationship", 3},
    {"xboxone_set_service_configuration_id", 1},
    {"xboxone_read_player_leaderboard", 4},
    {"xboxlive_get_user_count", 0},
    {"xboxlive_get_user", 1},
    {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1},
    {"xboxlive_user_is_guest", 1},
    {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_signing_in", 1},
    {"xboxlive_user_is_remote", 1},
    {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1},
    {"xboxlive_gamertag_for_user", -1},
    {"xboxlive_user_id_for_user", 1},
    {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1},
    {"xboxlive_reputation_for_user", 1},
    {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1},
    {"xboxlive_pad_for_user", 2},
    {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2},
    {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2},
    {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_read_player_leaderboard", 4},
    {"xboxlive_set_savedata_user", 1},
    {"xboxlive_get_savedata_user", 0},
    {"xboxlive_get_file_error", 0},
    {"xboxlive_fire_event", -1},
    {"xboxlive_get_stats_for_user", -1},
    {"xboxlive_stats_setup", 2},
    {"xboxlive_stats_set_stat_real", 3},
    {"xboxlive_stats_set_stat_int", 3},
    {"xboxlive_stats_set_stat_string", 3},
    {"xboxlive_stats_delete_stat", 2},
    {"xboxlive_stats_get_stat", 2},
    {"xboxlive_stats_get_stat_names", 1},
    {"xboxlive_stats_add_user", 1},
    {"xboxlive_stats_remove_user", 1},
    {"xboxlive_stats_flush_user", 2},
    {"xboxlive_stats_get_leaderboard", 6},
    {"xboxlive_stats_get_social_leaderboard", 7},
    {"xboxlive_achievements_set_progress", 3},
    {"xboxlive_set_rich_presence", 3},
    {"xboxlive_matchmaking_create", -1},
    {"xboxlive_matchmaking_find", -1},
    {"xboxlive_matchmaking_start", 1},
    {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1},
    {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3},
    {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4},
    {"xboxlive_matchmaking_join_session", 3},
    {"xboxlive_matchmaking_set_find_timeout", 1},
    {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2},
    {"xboxlive_chat_set_muted", 2},
    {"xboxlive_chat_get_muted", 1},
    {"xboxlive_chat_add_user", 1},
    {"xboxlive_chat_remove_user", 1},
    {"xboxlive_chat_set_communication_relationship", 3},
    {"xboxlive_set_service_configuration_id", 1},
    {"uwp_was_terminated", 0},
    {"uwp_is_suspending", 0},
    {"uwp_is_constrained", 0},
    {"uwp_suspend", 0},
    {"uwp_show_help", 1},
    {"psn_get_leaderboard_score_range", 4},
    {"psn_default_user_name", 0},
    {"psn_name_for_pad", 1},
    {"psn_unlock_trophy", 2},
    {"psn_get_trophy_unlock_state", 1},
    {"psn_init_np_libs", 3},
    {"psn_exit_np_libs", 0},
    {"psn_get_leaderboard_score", 2},
    {"psn_post_leaderboard_score", 3},
    {"psn_post_leaderboard_score_comment", 4},
    {"psn_check_np_availability", 2},
    {"psn_tick_error_dialog", 0},
    {"psn_get_friends_scores", 4},
    {"psn_name_for_user", 1},
    {"psn_default_user", 0},
    {"psn_user_for_pad", 1},
    {"psn_set_content_restriction", 1},
    {"psn_load_modules", 0},
    {"psn_get_avatar_url", 1},
    {"psn_get_tus_data", 2},
    {"psn_set_tus_data", 4},
    {"psn_get_tus_variable", 2},
    {"psn_set_tus_variable", 3},
    {"psn_delete_tus_data", 2},
    {"psn_content_restriction_add", 2},
    {"psn_net_check", 1},
    {"psn_setup_trophies", 0},
    {"psn_tick", 0},
    {"psn_init_trophy", 1},
    {"psn_np_status", 1},
    {"psn_show_error_dialog", 1},
    {"psn_check_free_space", 2},
    {"matchmaking_reset_create_params", 0},
    {"matchmaking_add_create_param", 2},
    {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1},
    {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1},
    {"matchmaking_session_set_open", 1},
    {"matchmaking_session_set_hidden", 1},
    {"matchmaking_reset_find_params", 0},
    {"matchmaking_add_find_param", 3},
    {"matchmaking_session_find", 0},
    {"matchmaking_session_join", 1},
    {"matchmaking_session_leave", 1},
    {"matchmaking_session_update", 1},
    {"matchmaking_start", 2},
    {"matchmaking_stop", 0},
    {"matchmaking_session_invite_start", 1},
    {"matchmaking_send_invites_no_ui", 4},
    {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0},
    {"matchmaking_join_invite", 1},
    {"video_open", 1},
    {"video_close", 0},
    {"video_draw", 0},
    {"video_set_volume", 1},
    {"switch_get_operation_mode", 0},
    {"switch_get_performance_mode", 0},
    {"switch_set_performance_config", 2},
    {"switch_set_cpu_boost_mode", 1},
    {"switch_get_performance_config", 1},
    {"switch_language_get_desired_language", 0},
    {"switch_set_local_network_mode", 1},
    {"switch_controller_vibration_permitted", 0},
    {"switch_controller_show_strap_guide", 0},
    {"switch_controller_support_show", 0},
    {"switch_controller_support_set_defaults", 0},
    {"switch_controller_support_set_all", 8},
    {"switch_controller_support_set_identification_color", 2},
    {"switch_controller_support_set_identification_colour", 2},
    {"switch_controller_support_set_show_explain_text", 1},
    {"switch_controller_support_set_show_identification_colors", 1},
    {"switch_controller_support_set_show_identification_colours", 1},
    {"switch_controller_support_set_left_justify", 1},
    {"switch_controller_support_set_permit_joycon_dual", 1},
    {"switch_controller_support_set_singleplayer_only", 1},
    {"switch_controller_support_set_maintain_connections", 1},
    {"switch_controller_support_set_player_min", 1},
    {"switch_controller_support_set_player_max", 1},
    {"switch_controller_support_set_explain_text", 2},
    {"switch_controller_support_get_player_count", 0},
    {"switch_controller_support_get_selected_id", 0},
    {"switch_controller_joycon_set_holdtype", 1},
    {"switch_controller_joycon_get_holdtype", 0},
    {"switch_controller_joycon_left_connected", 1},
    {"switch_controller_joycon_right_connected", 1},
    {"switch_controller_set_supported_styles", 1},
    {"switch_controller_get_supported_styles", 0},
    {"switch_controller_set_handheld_activation_mode", 1},
    {"switch_controller_get_handheld_activation_mode", 0},
    {"switch_controller_vibrate_hd", 6},
    {"switch_controller_acceleration", -1},
    {"switch_controller_angular_velocity", -1},
    {"switch_controller_direction", -1},
    {"switch_controller_angle", -1},
    {"switch_controller_is_at_rest", -1},
    {"switch_controller_get_sixaxis_handle_count", 1},
    {"switch_controller_set_gyro_zero_drift_mode", 2},
    {"switch_controller_get_gyro_zero_drift_mode", 3},
    {"switch_controller_is_sensor_fusion_enabled", 2},
    {"switch_controller_enable_sensor_fusion", 3},
    {"switch_controller_set_sensor_fusion_params", 4},
    {"switch_controller_get_sensor_fusion_params", 2},
    {"switch_controller_reset_sensor_fusion_params", 2},
    {"switch_screenshot_disable", 0},
    {"switch_screenshot_enable", 0},
    {"switch_screenshot_set_orientation", 1},
    {"switch_recording_enable", 0},
    {"switch_recording_disable", 0},
    {"switch_save_data_mount", 1},
    {"switch_save_data_commit", 0},
    {"switch_save_data_unmount", 0},
    {"switch_theme_set", 1},
    {"switch_add_ssl_certificate", 2},
    {"switch_accounts_get_accounts", 0},
    {"switch_accounts_get_nickname", 1},
    {"switch_accounts_open_preselected_user", 0},
    {"switch_accounts_open_user", 1},
    {"switch_accounts_close_user", 1},
    {"switch_accounts_login_user", 1},
    {"switch_accounts_is_user_open", 1},
    {"switch_accounts_is_user_online", 1},
    {"switch_accounts_select_account", 3},
    {"switch_accounts_get_online_token", 1},
    {"switch_irsensor_get_mode", 1},
    {"switch_irsensor_set_mode", 2},
    {"switch_irsensor_common_config_set_all", 5},
    {"switch_irsensor_common_config_set_exposure_time", 2},
    {"switch_irsensor_common_config_set_light_target", 2},
    {"switch_irsensor_common_config_set_gain", 2},
    {"switch_irsensor_common_config_is_negative_image_used", 2},
    {"switch_irsensor_cluster_config_set_defaults", 1},
    {"switch_irsensor_cluster_config_set_window_of_interest", 5},
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", 2},
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", 2},
    {"switch_irsensor_cluster_config_set_object_intensity_min", 2},
    {"switch_irsensor_cluster_config_set_external_light_filtering", 2},
    {"switch_irsensor_cluster_create_state_buffer", 1},
    {"switch_irsensor_moment_config_set_defaults", 1},
    {"switch_irsensor_moment_config_set_window_of_interest", 5},
    {"switch_irsensor_moment_config_set_preprocess", 2},
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", 2},
    {"switch_irsensor_moment_create_state_buffer", 1},
    {"switch_irsensor_image_config_set_defaults", 1},
    {"switch_irsensor_image_config_set_format", 2},
    {"switch_irsensor_image_config_set_orig_format", 2},
    {"switch_irsensor_image_config_set_trimming_format", 2},
    {"switch_irsensor_image_config_set_trimming_start", 3},
    {"switch_irsensor_image_config_set_external_light_filtering", 2},
    {"switch_irsensor_image_create_state_buffers", 1},
    {"switch_irsensor_hand_config_set_mode", 2},
    {"switch_irsensor_hand_create_state_buffers", 1},
    {"switch_bnvib_load", 1},
    {"switch_bnvib_unload", 1},
    {"switch_bnvib_get_value", 2},
    {"switch_bnvib_is_looping", 1},
    {"switch_bnvib_get_loop_end_position", 1},
    {"switch_bnvib_get_loop_interval", 1},
    {"switch_bnvib_get_loop_start_position", 1},
    {"switch_bnvib_get_length", 1},
    {"switch_bnvib_get_sampling_rate", 1},
    {"switch_matchmaking_start", 1},
    {"switch_matchmaking_stop", 1},
    {"switch_matchmaking_session_create", 6},
    {"switch_matchmaking_session_leave", 2},
    {"switch_matchmaking_session_find", 3},
    {"switch_matchmaking_session_join", 2},
    {"switch_matchmaking_session_autojoin", 3},
    {"switch_gameserver_login_user", 3},
    {"switch_gameserver_logout_user", 1},
    {"switch_controller_get_default joycon_assignment", 0},
    {"switch_controller_set_default_joycon_assignment", 1},
    {"switch_controller_start_lr_assignment", 0},
    {"switch_controller_stop_lr_assignment", 0},
    {"switch_leaderboard_get_scores", -1},
    {"switch_leaderboard_post_score", 3},
    {"switch_leaderboard_post_common_data", -1},
    {"switch_error_show_os_code", 1},
    {"switch_show_store", 1},
    {"switch_error_get_os_code_info", 1},
    {"switch_error_begin", 0},
    {"switch_error_end", 0},
    {"switch_error_set_application_code", 1},
    {"switch_error_set_dialog_message", 1},
    {"switch_error_set_fullscreen_message", 1},
    {"switch_error_set_language_code", 1},
};

// Every name here prints a console line and returns 0, through F_Win8NotSupported, whereas
// kConsoleNames answers a silent -1. An entry has no room for a routine, so a name that needs its
// own answer has to move to a table of BuiltinEntry.
constexpr ConsoleName kWin8Names[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

// These names answer through F_UwpNotSupported. Others with the same prefix, such as uwp_suspend
// and uwp_show_help, are in kConsoleNames and answer -1 with no console line, so look in both
// tables before adding or moving one.
constexpr ConsoleName kUwpStoreNames[] = {
    {"uwp_livetile_tile_clear", 0},
    {"uwp_livetile_badge_notification", 1},
    {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1},
    {"uwp_secondarytile_pin", 8},
    {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2},
    {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1},
    {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2},
    {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1},
    {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1},
    {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1},
    {"uwp_appbar_enable", 1},
    {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1},
    {"uwp_device_touchscreen_available", 0},
};

// Ignores its arguments, so the answer is the same however it is called: 0 and one console line
// for each call. No error is reported.
BUILTIN(F_Win8NotSupported) {
    Value_SetReal(result, 0);
    MainConsole->Output("Windows8 functionality not supported\n");
}
// Differs from F_Win8NotSupported in the message alone; AddNames takes one routine per table, so
// the second wording needs a second routine.
BUILTIN(F_UwpNotSupported) {
    Value_SetReal(result, 0);
    MainConsole->Output("Windows UWP functionality not supported\n");
}

// Prints a line and stores 0 without reading the four arguments its entry asks for. The other
// names in kPush answer -1 and print nothing.
BUILTIN(F_PushLocalNotification) {
    Value_SetReal(result, 0);
    MainConsole->Output("Push notification functionality not supported on this platform\n");
}

// Kept apart from kServices because InitPushFunctions registers it on its own. The entries after
// the first reuse F_MinusOne, so asking for the first or the next notification gives -1 straight
// away, whatever argument is passed.
constexpr BuiltinEntry kPush[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_MinusOne, 1},
    {"push_get_next_local_notification", F_MinusOne, 1},
    {"push_cancel_local_notification", F_MinusOne, 1},
    {"push_get_application_badge_number", F_MinusOne, 0},
    {"push_set_application_badge_number", F_MinusOne, 1},
};

// The names as packed text (no table of pointers for the loader to rewrite at each start).
template <const auto& Names>
void AddNames(TRoutine routine) {
    using Packed = PackedNames<Names>;
    // Worked out at compile time, once for each table, since the table itself is the template
    // argument. It holds the counts alone as single bytes; the names come from Packed, so this
    // array has no pointers in it.
    static constexpr auto kArgc = [] {
        std::array<int8_t, Packed::kCount> argc{};
        // The signed type matters: -1 has to survive the cast, and an unsigned byte would turn it
        // into 255. The largest count in the three ConsoleName tables is 8, well inside the limit
        // of 127.
        for (size_t i = 0; i < Packed::kCount; ++i) argc[i] = int8_t(Names[i].argc);
        return argc;
    }();
    // Name, hash and count are taken at the same index, so the pairing depends on Packed keeping
    // the order of Names. The hash is passed in ready-made beside the name, and each name gets the
    // same routine.
    for (size_t i = 0; i < Packed::kCount; ++i) Code_Function_AddHashed(Packed::Name(i), Packed::kHashes[i], routine, kArgc[i]);
}

}  // namespace

// Registers the services, the phone tiles and the console names. The Windows 8, UWP store and push
// names are left to the two functions below, so all three have to run before the whole set is
// registered.
void PlatformBuiltins_RegisterAbsent() {
    // The table goes in as a template argument, which needs an object with static storage; a table
    // built inside a function as an ordinary local could not be passed this way.
    Builtins_AddTable<kServices>();
    Builtins_AddTable<kPhoneTiles>();
    // F_MinusOne is given once here for the whole table, so replacing it changes the answer of
    // each console and video name together.
    AddNames<kConsoleNames>(F_MinusOne);
}

// Covers the UWP store names as well as the Windows 8 ones, each table with the routine that
// prints its own message.
void Win8_Functions_Register() {
    AddNames<kWin8Names>(F_Win8NotSupported);
    AddNames<kUwpStoreNames>(F_UwpNotSupported);
}

void InitPushFunctions() {
    // Written before the table is added, so the startup log shows that this step was reached even
    // if the registration does not finish.
    StartupLog->Output("InitPushFunctions...");
    Builtins_AddTable<kPush>();
}

#undef BUILTIN
