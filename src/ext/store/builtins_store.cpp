// builtins_store.cpp - the store-platform built-ins: each tests that the service is up (and that
// the interface it needs was handed out), else answers its "not initialised" value, then reads its
// arguments and calls the operation.
#include "ext/store/builtins_store.h"

#include <string>
#include <tuple>
#include <vector>

#include "data/builtins/builtin_table.h"
#include "datafile/game_header.h"
#include "ext/store/store_client.h"
#include "ext/store/store_friends.h"
#include "ext/store/store_remote_storage.h"
#include "ext/store/store_startup.h"
#include "ext/store/store_ugc.h"
#include "ext/store/store_userstats.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

// Gives a built-in the five-parameter shape that the table at the end of the namespace stores. The
// function returns void, so an answer travels through result alone. Leaving result unwritten is a
// possible outcome, and three built-ins below make use of it: the two resets and the start of an
// item update.
#define STORE_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// The service is up and the interface is there.
bool Up(const void* iface) { return Steam_IsInitialised() && iface; }

// The "not initialised" answers.
bool OffReal(RValue* result, const void* iface, double answer = -1) {
    // A return of true means that the answer is already written and the caller must return at
    // once. With the service up, result is left alone and false lets the caller go on to its
    // operation.
    if (Up(iface)) return false;
    // The answer is -1 unless the caller names another; REAL0_BUILTIN passes 0.
    Value_SetReal(result, answer);
    return true;
}
bool OffText(RValue* result, const void* iface) {
    // Follows the same protocol as OffReal: false means that nothing was written and the built-in
    // must produce the text itself.
    if (Up(iface)) return false;
    Value_AssignString(result, "");
    return true;
}
bool OffInt64(RValue* result, const void* iface) {
    if (Up(iface)) return false;
    // Written as a 64-bit integer and not as a real, so a script gets the same kind of value from
    // an INT64_BUILTIN whether or not the service is up.
    Value_SetInt64(result, -1);
    return true;
}

// Hands out a reference, not a copy, so a built-in tests the interface pointer as it stands at the
// moment of the call. That is why the table can be registered even when an interface is still
// null.
const SteamContext& C() { return g_SteamContext; }

// The built-ins share one signature but many ignore part of it. Casting the parameters to void
// keeps the compiler from warning about unused ones; nothing is read or changed.
void StoreUnused(CInstance* self, CInstance* other, int argc, RValue* args) { (void)self, (void)other, (void)argc, (void)args; }

// The expression is pasted in after the check, so its JXG readers and the operation run only when
// the service and the interface are there. It may name args because the pasted text lands inside
// the function body. Commas inside braces would split a macro argument, so a braced list has to
// sit within the parentheses of a call, as std::apply(...) provides. The conversion to double
// turns a bool into 1 or 0, and is exact for integers up to 9007199254740992 (2 to the 53rd).
#define REAL_BUILTIN(fname, iface, expr)          \
    STORE_BUILTIN(fname) {                        \
        StoreUnused(self, other, argc, args);          \
        if (OffReal(result, iface)) return;       \
        Value_SetReal(result, double(expr));      \
    }
// Differs from REAL_BUILTIN in the off answer alone: 0 in place of -1. A script therefore cannot
// tell a service that is down from an operation that itself gave 0.
#define REAL0_BUILTIN(fname, iface, expr)         \
    STORE_BUILTIN(fname) {                        \
        StoreUnused(self, other, argc, args);          \
        if (OffReal(result, iface, 0)) return;    \
        Value_SetReal(result, double(expr));      \
    }
// Wrapping the expression in std::string lets an operation return either a std::string or a C
// text. The temporary lives until the end of the statement, so the pointer from c_str() is good
// for the duration of Value_AssignString and no longer.
#define TEXT_BUILTIN(fname, iface, expr)                 \
    STORE_BUILTIN(fname) {                               \
        StoreUnused(self, other, argc, args);                 \
        if (OffText(result, iface)) return;              \
        Value_AssignString(result, std::string(expr).c_str()); \
    }
// For ids and handles that a double could round: 9007199254740993 would come back as
// 9007199254740992. An unsigned 64-bit value keeps its bits but may turn negative, and the largest
// one, 18446744073709551615, reads as -1, the same as the off answer. Built-ins that take a handle
// back undo this with a uint64_t cast.
#define INT64_BUILTIN(fname, iface, expr)          \
    STORE_BUILTIN(fname) {                         \
        StoreUnused(self, other, argc, args);           \
        if (OffInt64(result, iface)) return;       \
        Value_SetInt64(result, int64_t(expr));     \
    }

// A macro's expression reading several arguments reads them in a braced list (std::tuple{...}),
// which runs left to right; a call's own arguments run in an order each compiler picks.

// ----- overlay, friends, screenshots, user, app -----

STORE_BUILTIN(F_SteamActivateOverlay) {
    StoreUnused(self, other, argc, args);
    // Read before the service is tested, unlike in the macros, so the argument goes through its
    // reader even when the service is down.
    const int32_t page = JXGI32(args, 0);
    // Past this check the service is up and the friends pointer is not null.
    if (OffReal(result, C().friends)) return;
    Value_SetReal(result, SteamOverlay_Activate(page));
}
// The second macro argument is the interface that gates the built-in, and it has to be the one the
// operation relies on. The two overlay questions differ here: the first needs utils, the second
// friends. If one of these was not handed out, its built-ins answer -1 while the others still
// work.
REAL_BUILTIN(F_SteamIsOverlayEnabled, C().utils, SteamOverlay_Enabled())
REAL_BUILTIN(F_SteamIsOverlayActivated, C().friends, SteamOverlay_Activated())
TEXT_BUILTIN(F_SteamGetPersonaName, C().friends, SteamFriends_PersonaName())
STORE_BUILTIN(F_SteamInitialised) {
    // Has no off check, because a service that is down is itself the answer.
    StoreUnused(self, other, argc, args);
    // Gives 1 or 0 and not the usual -1. It asks about the service alone, so after a 1 another
    // built-in can still give its off answer if its own interface is missing.
    Value_SetReal(result, Steam_IsInitialised() ? 1 : 0);
}
// std::apply spreads the tuple over the operation's parameters. It calls through a plain function,
// so default arguments are not filled in and the tuple must list a value for every parameter. A
// built-in that reads a single argument has no order to protect and calls directly.
// F_SteamGetUserPersonaName gives a number, not the name, as REAL0_BUILTIN writes a real. Both
// quota built-ins share SteamCloud_Quota, with true for the total and false for the free part.
// F_SteamGetStatAvgRate goes through the same reader as F_SteamGetStatFloat, so an average-rate
// statistic is read back as a float.
REAL_BUILTIN(F_SteamIsScreenshotRequested, C().screenshots, SteamScreenshot_Requested())
REAL_BUILTIN(F_SteamSendScreenshot, C().screenshots,
             std::apply(SteamScreenshot_Send, std::tuple{JXGS(args, 0), JXGI32(args, 1), JXGI32(args, 2)}))
REAL_BUILTIN(F_SteamIsUserLoggedOn, C().user, SteamUser_LoggedOn())
INT64_BUILTIN(F_SteamGetUserSteamId, C().user, SteamUser_Id())
TEXT_BUILTIN(F_SteamCurrentGameLanguage, C().apps, SteamApp_CurrentLanguage())
TEXT_BUILTIN(F_SteamAvailableLanguages, C().apps, SteamApp_AvailableLanguages())
REAL0_BUILTIN(F_SteamActivateOverlayBrowser, C().friends, SteamOverlay_Browser(JXGS(args, 0)))
REAL0_BUILTIN(F_SteamActivateOverlayUser, C().friends,
              std::apply(SteamOverlay_User, std::tuple{JXGS(args, 0), JXGI64(args, 1)}))
REAL0_BUILTIN(F_SteamActivateOverlayStore, C().friends, SteamOverlay_Store(JXGI32(args, 0)))
REAL0_BUILTIN(F_SteamGetUserPersonaName, C().friends, SteamFriends_UserPersonaName(JXGI64(args, 0)))
REAL_BUILTIN(F_SteamGetAppId, C().utils, SteamApp_Id())
REAL_BUILTIN(F_SteamGetUserAccountId, C().user, SteamUser_AccountId())

// ----- remote storage -----

REAL_BUILTIN(F_SteamIsCloudEnabledForApp, C().remoteStorage, SteamCloud_EnabledForApp())
REAL_BUILTIN(F_SteamIsCloudEnabledForAccount, C().remoteStorage, SteamCloud_EnabledForAccount())
REAL_BUILTIN(F_SteamFilePersisted, C().remoteStorage, SteamCloud_FilePersisted(JXGS(args, 0)))
REAL_BUILTIN(F_SteamGetQuotaTotal, C().remoteStorage, SteamCloud_Quota(true))
REAL_BUILTIN(F_SteamGetQuotaFree, C().remoteStorage, SteamCloud_Quota(false))
REAL_BUILTIN(F_SteamFileWrite, C().remoteStorage,
             std::apply(SteamCloud_FileWrite, std::tuple{JXGS(args, 0), JXGS(args, 1), JXGI32(args, 2)}))
REAL_BUILTIN(F_SteamFileWriteFile, C().remoteStorage,
             std::apply(SteamCloud_FileWriteFile, std::tuple{JXGS(args, 0), JXGS(args, 1)}))
TEXT_BUILTIN(F_SteamFileRead, C().remoteStorage, SteamCloud_FileRead(JXGS(args, 0)))
REAL_BUILTIN(F_SteamFileDelete, C().remoteStorage, SteamCloud_FileDelete(JXGS(args, 0)))
REAL_BUILTIN(F_SteamFileExists, C().remoteStorage, SteamCloud_FileExists(JXGS(args, 0)))
REAL_BUILTIN(F_SteamFileSize, C().remoteStorage, SteamCloud_FileSize(JXGS(args, 0)))
REAL_BUILTIN(F_SteamFileShare, C().remoteStorage, SteamCloud_FileShare(JXGS(args, 0)))
REAL_BUILTIN(F_SteamPublishWorkshopFile, C().remoteStorage,
             std::apply(SteamCloud_PublishWorkshopFile, std::tuple{JXGS(args, 0), JXGS(args, 1), JXGS(args, 2),
                                                                   JXGS(args, 3)}))

// ----- statistics, achievements, leaderboards -----

REAL_BUILTIN(F_SteamSetAchievement, C().userStats, SteamStats_SetAchievement(JXGS(args, 0)))
REAL_BUILTIN(F_SteamGetAchievement, C().userStats, SteamStats_GetAchievement(JXGS(args, 0)))
REAL_BUILTIN(F_SteamClearAchievement, C().userStats, SteamStats_ClearAchievement(JXGS(args, 0)))
REAL_BUILTIN(F_SteamSetStatInt, C().userStats,
             std::apply(SteamStats_SetStatInt, std::tuple{JXGS(args, 0), JXGI32(args, 1)}))
REAL_BUILTIN(F_SteamSetStatFloat, C().userStats,
             std::apply(SteamStats_SetStatFloat, std::tuple{JXGS(args, 0), JXGR(args, 1)}))
REAL_BUILTIN(F_SteamSetStatAvgRate, C().userStats,
             std::apply(SteamStats_SetStatAvgRate, std::tuple{JXGS(args, 0), JXGR(args, 1), JXGR(args, 2)}))
REAL_BUILTIN(F_SteamGetStatInt, C().userStats, SteamStats_GetStatInt(JXGS(args, 0)))
REAL_BUILTIN(F_SteamGetStatFloat, C().userStats, SteamStats_GetStatFloat(JXGS(args, 0)))
REAL_BUILTIN(F_SteamGetStatAvgRate, C().userStats, SteamStats_GetStatFloat(JXGS(args, 0)))
STORE_BUILTIN(F_SteamResetAllStats) {
    // Neither reset built-in writes result, whether or not the service is up, so a script learns
    // nothing of the outcome from it.
    StoreUnused(self, other, argc, args);
    (void)result;
    // Up is asked directly here, since OffReal would write an answer. With the service down the
    // call does nothing.
    if (Up(C().userStats)) SteamStats_ResetAll(false);
}
STORE_BUILTIN(F_SteamResetAllStatsAchievements) {
    StoreUnused(self, other, argc, args);
    (void)result;
    // The flag is the one difference from F_SteamResetAllStats: true here, false there.
    if (Up(C().userStats)) SteamStats_ResetAll(true);
}
// The leaderboard built-ins are thin forms of three operations. An upload passes name, score, a
// buffer id and a force flag; forms without a buffer pass -1, and forms without the flag pass
// false. So steam_upload_score with "board" and 500 becomes SteamLeaderboard_Upload("board", 500,
// -1, false). A download passes name, kind, start and end, where the kind is 0 for ranks, 1 for
// around the user and 2 for friends, the same numbers DownloadLeaderboardEntries takes. The
// friends form has no range and sends 0 and 0. Swapping kinds would still compile, as they are
// plain integers.
REAL_BUILTIN(F_SteamStatsReady, C().userStats, SteamStats_Ready() ? 1 : 0)
REAL_BUILTIN(F_SteamCreateLeaderboard, C().userStats,
             std::apply(SteamLeaderboard_Create, std::tuple{JXGS(args, 0), JXGI32(args, 1), JXGI32(args, 2)}))
REAL_BUILTIN(F_SteamUploadScore, C().userStats,
             std::apply(SteamLeaderboard_Upload, std::tuple{JXGS(args, 0), JXGI32(args, 1), -1, false}))
REAL_BUILTIN(F_SteamDownloadScoresAroundUser, C().userStats,
             std::apply(SteamLeaderboard_Download, std::tuple{JXGS(args, 0), 1, JXGI32(args, 1), JXGI32(args, 2)}))
REAL_BUILTIN(F_SteamDownloadScores, C().userStats,
             std::apply(SteamLeaderboard_Download, std::tuple{JXGS(args, 0), 0, JXGI32(args, 1), JXGI32(args, 2)}))
REAL_BUILTIN(F_SteamDownloadFriendsScores, C().userStats, SteamLeaderboard_Download(JXGS(args, 0), 2, 0, 0))
REAL_BUILTIN(F_SteamUploadScoreBuffer, C().userStats,
             std::apply(SteamLeaderboard_Upload, std::tuple{JXGS(args, 0), JXGI32(args, 1), JXGI32(args, 2), false}))
REAL_BUILTIN(F_SteamUploadScoreExt, C().userStats,
             std::apply(SteamLeaderboard_Upload, std::tuple{JXGS(args, 0), JXGI32(args, 1), -1, JXGB(args, 2)}))
REAL_BUILTIN(F_SteamUploadScoreBufferExt, C().userStats,
             std::apply(SteamLeaderboard_Upload, std::tuple{JXGS(args, 0), JXGI32(args, 1), JXGI32(args, 2),
                                                            JXGB(args, 3)}))

// ----- workshop -----

// The string entries of the array's first row, in order.
std::vector<std::string> TagTexts(const RValue& value) {
    // Starts empty and stays so for a value that holds no usable tags; the caller then passes an
    // empty list on and does not stop.
    std::vector<std::string> tags;
    // The order of the tests matters: the kind comes before arr, as arr has a meaning for arrays
    // alone, and the row count comes before rows[0], which an array without rows does not have.
    if (value.kind != KIND_ARRAY || !value.arr || value.arr->rowCount < 1) return tags;
    const ArrayRow& row = value.arr->rows[0];
    // Entries of another kind are skipped without leaving a gap, so a row of "a", 5, "b" gives two
    // tags, "a" and "b". emplace_back copies the characters, so the list does not depend on the
    // script's array afterwards.
    for (int32_t i = 0; i < row.length; ++i)
        if (row.values[i].kind == KIND_STRING)
            if (const char* text = Value_StringTextOrNull(&row.values[i])) tags.emplace_back(text);
    // Returned by value, so the tags stay alive inside the caller's tuple until SteamUGC_SetTags
    // is done.
    return tags;
}

// Scripts carry item ids as signed 64-bit values. The cast to uint64_t keeps the bits, so an id
// that went out through an INT64 answer comes back as the same number.
REAL_BUILTIN(F_SteamUgcDownload, C().ugc,
             std::apply(SteamUGC_Download, std::tuple{uint64_t(JXGI64(args, 0)), JXGS(args, 1)}))
REAL_BUILTIN(F_SteamUgcCreateItem, C().ugc,
             std::apply(SteamUGC_CreateItem, std::tuple{uint32_t(JXGI32(args, 0)), JXGI32(args, 1)}))
STORE_BUILTIN(F_SteamUgcStartItemUpdate) {
    StoreUnused(self, other, argc, args);
    // With the service down it returns before writing, so result keeps what it held; INT64_BUILTIN
    // would have put -1 there.
    if (!Up(C().ugc)) return;
    // Two separate statements fix the reading order, first argument 0 and then argument 1, just as
    // the braced lists do elsewhere.
    const int32_t arg0 = JXGI32(args, 0);
    const int64_t arg1 = JXGI64(args, 1);
    // The update handle goes to the script with its bits unchanged. The script hands it back as
    // the first argument of the item setters and of the submit, which cast it to uint64_t again.
    Value_SetInt64(result, int64_t(SteamUGC_StartItemUpdate(uint32_t(arg0), uint64_t(arg1))));
}
// F_SteamUgcSetItemTags indexes args[1] itself instead of using a reader, so it depends on two
// arguments being present, the count its table entry states. Subscribe and unsubscribe share one
// operation and differ in its flag. The query creators return a handle as an int64; the query
// settings and F_SteamUgcSendQuery take that handle back as their first argument. The two
// query-setting templates become one function for each setting named in the table, because a table
// entry holds a plain function pointer and has no room for the setting. A new setting needs an
// enumerator and a table line, but no new function here.
REAL_BUILTIN(F_SteamUgcSetItemTitle, C().ugc,
             std::apply(SteamUGC_SetTitle, std::tuple{uint64_t(JXGI64(args, 0)), JXGS(args, 1)}))
REAL_BUILTIN(F_SteamUgcSetItemDescription, C().ugc,
             std::apply(SteamUGC_SetDescription, std::tuple{uint64_t(JXGI64(args, 0)), JXGS(args, 1)}))
REAL_BUILTIN(F_SteamUgcSetItemVisibility, C().ugc,
             std::apply(SteamUGC_SetVisibility, std::tuple{uint64_t(JXGI64(args, 0)), JXGI32(args, 1)}))
REAL_BUILTIN(F_SteamUgcSetItemTags, C().ugc,
             std::apply(SteamUGC_SetTags, std::tuple{uint64_t(JXGI64(args, 0)), TagTexts(args[1])}))
REAL_BUILTIN(F_SteamUgcSetItemContent, C().ugc,
             std::apply(SteamUGC_SetContent, std::tuple{uint64_t(JXGI64(args, 0)), JXGS(args, 1)}))
REAL_BUILTIN(F_SteamUgcSetItemPreview, C().ugc,
             std::apply(SteamUGC_SetPreview, std::tuple{uint64_t(JXGI64(args, 0)), JXGS(args, 1)}))
REAL_BUILTIN(F_SteamUgcSubmitItemUpdate, C().ugc,
             std::apply(SteamUGC_SubmitItemUpdate, std::tuple{uint64_t(JXGI64(args, 0)), JXGS(args, 1)}))
REAL_BUILTIN(F_SteamUgcGetItemUpdateProgress, C().ugc,
             std::apply(SteamUGC_UpdateProgress, std::tuple{uint64_t(JXGI64(args, 0)), JXGI32(args, 1)}))
REAL_BUILTIN(F_SteamUgcSubscribeItem, C().ugc, SteamUGC_Subscribe(uint64_t(JXGI64(args, 0)), true))
REAL_BUILTIN(F_SteamUgcUnsubscribeItem, C().ugc, SteamUGC_Subscribe(uint64_t(JXGI64(args, 0)), false))
REAL_BUILTIN(F_SteamUgcNumSubscribedItems, C().ugc, SteamUGC_NumSubscribed())
REAL_BUILTIN(F_SteamUgcGetSubscribedItems, C().ugc, SteamUGC_SubscribedItems(JXGI32(args, 0)))
REAL_BUILTIN(F_SteamUgcGetItemInstallInfo, C().ugc,
             std::apply(SteamUGC_InstallInfo, std::tuple{uint64_t(JXGI64(args, 0)), JXGI32(args, 1)}))
REAL_BUILTIN(F_SteamUgcGetItemUpdateInfo, C().ugc,
             std::apply(SteamUGC_UpdateInfo, std::tuple{uint64_t(JXGI64(args, 0)), JXGI32(args, 1)}))
REAL_BUILTIN(F_SteamUgcRequestItemDetails, C().ugc,
             std::apply(SteamUGC_RequestItemDetails, std::tuple{uint64_t(JXGI64(args, 0)), uint32_t(JXGI32(args, 1))}))
INT64_BUILTIN(F_SteamUgcCreateQueryUser, C().ugc,
              std::apply(SteamUGC_CreateQueryUser, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2),
                                                              JXGI32(args, 3)}))
INT64_BUILTIN(F_SteamUgcCreateQueryUserEx, C().ugc,
              std::apply(SteamUGC_CreateQueryUserEx, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2),
                                                                JXGI32(args, 3),
                                         uint32_t(JXGI32(args, 4)), uint32_t(JXGI32(args, 5)), uint32_t(JXGI32(args, 6))}))
INT64_BUILTIN(F_SteamUgcCreateQueryAll, C().ugc,
              std::apply(SteamUGC_CreateQueryAll, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2)}))
INT64_BUILTIN(F_SteamUgcCreateQueryAllEx, C().ugc,
              std::apply(SteamUGC_CreateQueryAllEx, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2),
                                                               uint32_t(JXGI32(args, 3)),
                                        uint32_t(JXGI32(args, 4))}))
// The query settings: a text (a filter, a tag, the search) or a number (a flag, a day count).
template <SteamQuerySetting Setting>
REAL_BUILTIN(F_SteamUgcQueryText, C().ugc,
             std::apply(SteamUGC_QueryText, std::tuple{uint64_t(JXGI64(args, 0)), Setting, JXGS(args, 1)}))
template <SteamQueryNumber Setting>
REAL_BUILTIN(F_SteamUgcQueryNumber, C().ugc,
             std::apply(SteamUGC_QueryNumber, std::tuple{uint64_t(JXGI64(args, 0)), Setting, JXGI32(args, 1)}))
REAL_BUILTIN(F_SteamUgcSendQuery, C().ugc, SteamUGC_SendQuery(uint64_t(JXGI64(args, 0))))

// In registration order: the registry's indexes follow it.
constexpr BuiltinEntry kStoreBuiltins[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0},
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
    {"steam_current_game_language", F_SteamCurrentGameLanguage, 1},
    {"steam_available_languages", F_SteamAvailableLanguages, 1},
    {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1},
    {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2},
    {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1},
    {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1},
    {"steam_get_app_id", F_SteamGetAppId, 0},
    {"steam_get_user_account_id", F_SteamGetUserAccountId, 0},
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0},
    {"steam_file_persisted", F_SteamFilePersisted, 1},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, 0},
    {"steam_get_quota_free", F_SteamGetQuotaFree, 0},
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_delete", F_SteamFileDelete, 1},
    {"steam_file_exists", F_SteamFileExists, 1},
    {"steam_file_size", F_SteamFileSize, 1},
    {"steam_file_share", F_SteamFileShare, 1},
    {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4},
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatAvgRate, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
    {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
    {"steam_upload_score_ext", F_SteamUploadScoreExt, 3},
    {"steam_upload_score_buffer_ext", F_SteamUploadScoreBufferExt, 4},
    {"steam_ugc_download", F_SteamUgcDownload, 2},
    {"steam_ugc_create_item", F_SteamUgcCreateItem, 2},
    {"steam_ugc_start_item_update", F_SteamUgcStartItemUpdate, 2},
    {"steam_ugc_set_item_title", F_SteamUgcSetItemTitle, 2},
    {"steam_ugc_set_item_description", F_SteamUgcSetItemDescription, 2},
    {"steam_ugc_set_item_visibility", F_SteamUgcSetItemVisibility, 2},
    {"steam_ugc_set_item_tags", F_SteamUgcSetItemTags, 2},
    {"steam_ugc_set_item_content", F_SteamUgcSetItemContent, 2},
    {"steam_ugc_set_item_preview", F_SteamUgcSetItemPreview, 2},
    {"steam_ugc_submit_item_update", F_SteamUgcSubmitItemUpdate, 2},
    {"steam_ugc_get_item_update_progress", F_SteamUgcGetItemUpdateProgress, 2},
    {"steam_ugc_subscribe_item", F_SteamUgcSubscribeItem, 1},
    {"steam_ugc_unsubscribe_item", F_SteamUgcUnsubscribeItem, 1},
    {"steam_ugc_num_subscribed_items", F_SteamUgcNumSubscribedItems, 0},
    {"steam_ugc_get_subscribed_items", F_SteamUgcGetSubscribedItems, 1},
    {"steam_ugc_get_item_install_info", F_SteamUgcGetItemInstallInfo, 2},
    {"steam_ugc_get_item_update_info", F_SteamUgcGetItemUpdateInfo, 2},
    {"steam_ugc_request_item_details", F_SteamUgcRequestItemDetails, 2},
    {"steam_ugc_create_query_user", F_SteamUgcCreateQueryUser, 4},
    {"steam_ugc_create_query_user_ex", F_SteamUgcCreateQueryUserEx, 7},
    {"steam_ugc_create_query_all", F_SteamUgcCreateQueryAll, 3},
    {"steam_ugc_create_query_all_ex", F_SteamUgcCreateQueryAllEx, 5},
    {"steam_ugc_query_set_cloud_filename_filter", F_SteamUgcQueryText<QUERY_CLOUD_FILTER>, 2},
    {"steam_ugc_query_set_match_any_tag", F_SteamUgcQueryNumber<QUERY_MATCH_ANY_TAG>, 2},
    {"steam_ugc_query_set_search_text", F_SteamUgcQueryText<QUERY_SEARCH_TEXT>, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUgcQueryNumber<QUERY_TREND_DAYS>, 2},
    {"steam_ugc_query_add_required_tag", F_SteamUgcQueryText<QUERY_REQUIRED_TAG>, 2},
    {"steam_ugc_query_add_excluded_tag", F_SteamUgcQueryText<QUERY_EXCLUDED_TAG>, 2},
    {"steam_ugc_query_set_return_long_description", F_SteamUgcQueryNumber<QUERY_LONG_DESCRIPTION>, 2},
    {"steam_ugc_query_set_return_total_only", F_SteamUgcQueryNumber<QUERY_TOTAL_ONLY>, 2},
    {"steam_ugc_query_set_allow_cached_response", F_SteamUgcQueryNumber<QUERY_CACHED_AGE>, 2},
    {"steam_ugc_send_query", F_SteamUgcSendQuery, 1},
};

#undef REAL_BUILTIN
#undef REAL0_BUILTIN
#undef TEXT_BUILTIN
#undef INT64_BUILTIN

}  // namespace

void InitSteamFunctions() {
    // Reads the app id from the game header, so the header must be loaded before this function is
    // called. Nothing is returned or tested here: if the service does not come up, the built-ins
    // find that out for themselves at each call.
    Steam_Init(g_GameHeader.steamAppId);
    // Done whatever became of the start above, so scripts find the same names and indexes with or
    // without the service. The table is a template argument, which it can be because it is a
    // constexpr array with static storage.
    Builtins_AddTable<kStoreBuiltins>();
}

#undef STORE_BUILTIN
