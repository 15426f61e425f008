// store_ugc.h - workshop items of the store service: creating and updating items, queries and
// item details, subscriptions, downloads of shared files, install and download state. Answers
// arrive as "Steam" events whose "event_type" starts with "ugc_"; installed items' folders join
// the read whitelist so that file built-ins may read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// Requests answered later: their request id.
int32_t SteamUGC_CreateItem(uint32_t consumerApp, int32_t fileType);
int32_t SteamUGC_SubmitItemUpdate(uint64_t update, const char* changeNote);
int32_t SteamUGC_SendQuery(uint64_t query);
int32_t SteamUGC_RequestItemDetails(uint64_t item, uint32_t maxAge);
int32_t SteamUGC_Subscribe(uint64_t item, bool subscribe);
int32_t SteamUGC_Download(uint64_t content, const char* destination);

uint64_t SteamUGC_StartItemUpdate(uint32_t app, uint64_t item);
uint64_t SteamUGC_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page);
uint64_t SteamUGC_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page, uint32_t account,
                                    uint32_t creatorApp, uint32_t consumerApp);
uint64_t SteamUGC_CreateQueryAll(int32_t queryType, int32_t matchingType, int32_t page);
uint64_t SteamUGC_CreateQueryAllEx(int32_t queryType, int32_t matchingType, int32_t page, uint32_t creatorApp,
                                   uint32_t consumerApp);

// Query settings; 1 when the service took it.
enum SteamQuerySetting { QUERY_REQUIRED_TAG, QUERY_EXCLUDED_TAG, QUERY_CLOUD_FILTER, QUERY_SEARCH_TEXT };
int32_t SteamUGC_QueryText(uint64_t query, SteamQuerySetting setting, const char* text);
enum SteamQueryNumber { QUERY_LONG_DESCRIPTION, QUERY_TOTAL_ONLY, QUERY_CACHED_AGE, QUERY_MATCH_ANY_TAG, QUERY_TREND_DAYS };
int32_t SteamUGC_QueryNumber(uint64_t query, SteamQueryNumber setting, int32_t value);

int32_t SteamUGC_SetTitle(uint64_t update, const char* title);
int32_t SteamUGC_SetDescription(uint64_t update, const char* description);
int32_t SteamUGC_SetVisibility(uint64_t update, int32_t visibility);
int32_t SteamUGC_SetTags(uint64_t update, const std::vector<std::string>& tags);
int32_t SteamUGC_SetContent(uint64_t update, const char* folder);
int32_t SteamUGC_SetPreview(uint64_t update, const char* file);

int32_t SteamUGC_UpdateProgress(uint64_t update, int32_t mapIndex);
int32_t SteamUGC_InstallInfo(uint64_t item, int32_t mapIndex);
int32_t SteamUGC_UpdateInfo(uint64_t item, int32_t mapIndex);
int32_t SteamUGC_NumSubscribed();
int32_t SteamUGC_SubscribedItems(int32_t listIndex);
