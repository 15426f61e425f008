// The platform-service built-ins and those of absent services: every name registered in its
// family's order with its argument count; URLs and local files handed to the desktop opener as one
// argument (never through a shell); the digests of texts; language and region from the locale;
// the kernel version; virtual keys and GUI sizing over their seams; the fixed answers of the absent
// services.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/ds/builtins_ds.h"
#include "data/ds/ds_tables.h"
#include "data/file/file_area_fixture.h"
#include "input/platform_services.h"
#include "platform/process_spawn.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call_fixture.h"

namespace {

// A built-in's name with its argument count. One list of these comes from a text table and another
// from the registry, and the two are compared place by place, so the position in the list matters
// as much as the two fields.
struct Name {
    std::string name;
    // -1 stands for a count that is not fixed: winphone_tile_cycle_images is listed with -1 and
    // takes two names further down, yet still reports an illegal count when given one.
    int argc;
};

// Lines of "name<TAB>count".
std::vector<Name> Parse(const char* text) {
    std::vector<Name> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The split is at the tab and not at blanks, so a name with a space in it stays whole.
        // "url_open<TAB>1" has its tab at 8, which gives the eight letters before it and the
        // number after it.
        const size_t tab = line.find('\t');
        // The raw strings start with a line break right after their opening bracket, so the first
        // line read from them is empty. It has no tab and is passed over here instead of reaching
        // std::stoi, which throws on text without a number.
        if (tab == std::string::npos) continue;
        // std::stoi takes the sign too, so the "-1" of a name without a fixed count arrives as -1.
        out.push_back({line.substr(0, tab), std::stoi(line.substr(tab + 1))});
    }
    return out;
}

// Reads the registry back by index over the half-open range [from, to), in the order of
// registration. The range must lie inside the registered functions, because the record that comes
// back for an index is used without a check.
std::vector<Name> Registered(int from, int to) {
    std::vector<Name> out;
    for (int i = from; i < to; ++i) {
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        // Fills all three outputs. The routine is asked for because the call has a place for it,
        // but the comparison needs the name and the count alone.
        Code_Function_Get(i, &record, &routine, &argc);
        out.push_back({record->Name(), argc});
    }
    return out;
}

// Compares both lists entry by entry, so a name that is present but in another place fails as
// well. One name too many in the middle shows up as a run of mismatches from that index on, and
// the first reported index is the place to look.
void ExpectSame(const std::vector<Name>& expected, const std::vector<Name>& got) {
    // Has to stop the helper here, since the loop indexes got by the length of expected. ASSERT_EQ
    // leaves this function alone, so the calling test goes on with its next family.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << "at " << i;
        EXPECT_EQ(got[i].argc, expected[i].argc) << expected[i].name;
    }
}

// The expected start of the registry, one built-in per line, with a tab before the count. The
// order is part of the check: the line's place is the function's index. Two names for one service
// usually stand next to each other but need not share a count: ads_enable takes 3 and
// Jaxo_EnableAds 5, ads_disable takes 1 and Jaxo_DisableAds 0. A new built-in has to be entered
// here at the place where it is registered.
const char* const kPlatformFamily = R"(
url_open	1
Jaxo_OpenURL	1
url_open_ext	2
Jaxo_OpenURL_ext	2
url_open_full	3
Jaxo_OpenURL_full	3
url_get_domain	1
os_get_info	0
os_get_language	0
os_get_region	0
os_get_config	0
Jaxo_GetConfig	0
os_is_network_connected	0
os_is_paused	0
Jaxo_OSPauseEvent	0
window_has_focus	0
get_timer	0
Jaxo_GetTimer	0
code_is_compiled	0
md5_string_utf8	1
md5_string_unicode	1
md5_file	1
sha1_string_utf8	1
sha1_string_unicode	1
sha1_file	1
base64_encode	1
base64_decode	1
display_get_dpi_x	0
display_get_dpi_y	0
display_set_gui_size	2
display_set_gui_maximise	2
display_set_gui_maximize	2
display_get_gui_width	0
display_get_gui_height	0
application_surface_enable	1
application_surface_is_enabled	0
application_surface_draw_enable	1
application_get_position	0
zsl_release_mode	1
virtual_key_add	5
Jaxo_AddVirtualKey	5
virtual_key_delete	1
Jaxo_DeleteVirtualKey	1
virtual_key_show	1
Jaxo_ShowVirtualKey	1
virtual_key_hide	1
Jaxo_HideVirtualKey	1
device_mouse_check_button	2
Jaxo_MouseCheckButton	2
device_mouse_check_button_pressed	2
Jaxo_MouseCheckButtonPressed	2
device_mouse_check_button_released	2
Jaxo_MouseCheckButtonReleased	2
device_mouse_x	1
Jaxo_MouseX	1
device_mouse_y	1
Jaxo_MouseY	1
device_mouse_raw_x	1
Jaxo_MouseXRaw	1
device_mouse_raw_y	1
Jaxo_MouseYRaw	1
device_mouse_x_to_gui	1
device_mouse_y_to_gui	1
jxg_player_run	4
jxg_player_restarted	0
jxg_player_launch_args	0
achievement_login	0
Jaxo_LoginAchievements	0
achievement_logout	0
Jaxo_LogoutAchievements	0
achievement_post	2
Jaxo_PostAchievement	2
achievement_post_score	2
Jaxo_PostScore	2
achievement_increment	2
achievement_available	0
Jaxo_AchievementsAvailable	0
achievement_login_status	0
Jaxo_OF_IsOnline	0
achievement_event	1
achievement_reset	0
achievement_show_achievements	0
achievement_show_leaderboards	0
achievement_load_friends	0
achievement_get_challenges	0
achievement_show	2
achievement_get_pic	1
achievement_show_challenge_notifications	3
achievement_load_leaderboard	4
achievement_get_info	1
achievement_load_progress	0
achievement_send_challenge	5
achievement_map_achievement	2
Jaxo_OF_AddAchievement	2
achievement_map_leaderboard	3
Jaxo_OF_AddLeaderboard	3
openfeint_start	0
Jaxo_OF_StartDashboard	0
openfeint_send_challenge	3
Jaxo_OF_SendChallenge	3
openfeint_send_invite	1
Jaxo_OF_SendInvite	1
openfeint_send_social	3
Jaxo_OF_SendSocial	3
openfeint_set_url	1
Jaxo_OF_SetURL	1
openfeint_send_result	2
Jaxo_OF_SendChallengeResult	2
openfeint_accept_challenge	0
Jaxo_OF_AcceptChallenge	0
cloud_file_save	2
cloud_string_save	2
cloud_synchronise	0
ads_enable	3
Jaxo_EnableAds	5
ads_event	1
ads_event_preload	1
ads_engagement_launch	1
ads_setup	2
ads_set_reward_callback	1
ads_disable	1
Jaxo_DisableAds	0
ads_get_display_width	1
ads_get_display_height	1
ads_move	3
ads_interstitial_available	0
ads_interstitial_display	0
ads_engagement_available	1
ads_engagement_active	1
clickable_add	6
clickable_add_ext	8
clickable_change	4
clickable_change_ext	5
clickable_delete	1
clickable_exists	1
clickable_set_style	2
shop_leave_rating	4
Jaxo_LeaveRating	4
analytics_event	1
analytics_event_ext	-1
device_get_tilt_x	0
Jaxo_GetTiltX	0
device_get_tilt_y	0
Jaxo_GetTiltY	0
device_get_tilt_z	0
Jaxo_GetTiltZ	0
device_is_keypad_open	0
Jaxo_IsKeypadOpen	0
os_powersave_enable	1
os_lock_orientation	1
os_request_permission	1
os_check_permission	1
Jaxo_GetPlatform	0
Jaxo_GetCPUDetails	0
Jaxo_GetSessionKey	0
Jaxo_GetDevice	0
extension_stubfunc_real	0
extension_stubfunc_string	0
winphone_tile_title	1
winphone_tile_back_title	1
winphone_tile_back_content	1
winphone_tile_back_content_wide	1
winphone_tile_front_image	1
winphone_tile_front_image_small	1
winphone_tile_front_image_wide	1
winphone_tile_back_image	1
winphone_tile_back_image_wide	1
winphone_tile_icon_image	1
winphone_tile_small_icon_image	1
winphone_tile_small_background_image	1
winphone_tile_count	1
winphone_tile_background_color	1
winphone_tile_background_colour	1
winphone_tile_wide_content	2
winphone_tile_cycle_images	-1
ps4_share_screenshot_enable	1
ps4_share_video_enable	1
ps4_touchpad_mouse_enable	1
xboxone_get_user_count	0
xboxone_get_user	1
xboxone_get_activating_user	1
xboxone_user_is_active	1
xboxone_user_is_guest	1
xboxone_user_is_signed_in	1
xboxone_user_is_remote	1
xboxone_gamedisplayname_for_user	1
xboxone_appdisplayname_for_user	1
xboxone_user_id_for_user	1
xboxone_agegroup_for_user	1
xboxone_gamerscore_for_user	1
xboxone_reputation_for_user	1
xboxone_user_for_pad	1
xboxone_pad_count_for_user	1
xboxone_pad_for_user	2
xboxone_sponsor_for_user	2
xboxone_show_account_picker	2
xboxone_sprite_add_from_gamerpicture	4
xboxone_show_profile_card_for_user	2
xboxone_generate_player_session_id	0
xboxone_set_savedata_user	1
xboxone_get_savedata_user	0
xboxone_get_file_error	0
xboxone_was_terminated	0
xboxone_is_suspending	0
xboxone_is_constrained	0
xboxone_suspend	0
xboxone_show_help	1
xboxone_fire_event	-1
xboxone_get_stats_for_user	-1
xboxone_stats_setup	2
xboxone_stats_set_stat_real	3
xboxone_stats_set_stat_int	3
xboxone_stats_set_stat_string	3
xboxone_stats_delete_stat	2
xboxone_stats_get_stat	2
xboxone_stats_get_stat_names	1
xboxone_stats_add_user	1
xboxone_stats_remove_user	1
xboxone_stats_flush_user	2
xboxone_stats_get_leaderboard	6
xboxone_stats_get_social_leaderboard	7
xboxone_achievements_set_progress	3
xboxone_set_rich_presence	3
xboxone_matchmaking_create	4
xboxone_matchmaking_find	3
xboxone_matchmaking_start	1
xboxone_matchmaking_stop	1
xboxone_matchmaking_session_get_users	1
xboxone_matchmaking_session_leave	1
xboxone_matchmaking_send_invites	3
xboxone_matchmaking_set_joinable_session	2
xboxone_matchmaking_join_invite	4
xboxone_matchmaking_join_session	3
xboxone_matchmaking_set_find_timeout	1
xboxone_chat_add_user_to_channel	2
xboxone_chat_remove_user_from_channel	2
xboxone_chat_set_muted	2
xboxone_chat_get_muted	1
xboxone_chat_add_user	1
xboxone_chat_remove_user	1
xboxone_chat_set_communication_relationship	3
xboxone_set_service_configuration_id	1
xboxone_read_player_leaderboard	4
xboxlive_get_user_count	0
xboxlive_get_user	1
xboxlive_get_activating_user	1
xboxlive_user_is_active	1
xboxlive_user_is_guest	1
xboxlive_user_is_signed_in	1
xboxlive_user_is_signing_in	1
xboxlive_user_is_remote	1
xboxlive_gamedisplayname_for_user	1
xboxlive_appdisplayname_for_user	1
xboxlive_gamertag_for_user	-1
xboxlive_user_id_for_user	1
xboxlive_agegroup_for_user	1
xboxlive_gamerscore_for_user	1
xboxlive_reputation_for_user	1
xboxlive_user_for_pad	1
xboxlive_pad_count_for_user	1
xboxlive_pad_for_user	2
xboxlive_sponsor_for_user	2
xboxlive_show_account_picker	2
xboxlive_sprite_add_from_gamerpicture	4
xboxlive_show_profile_card_for_user	2
xboxlive_generate_player_session_id	0
xboxlive_read_player_leaderboard	4
xboxlive_set_savedata_user	1
xboxlive_get_savedata_user	0
xboxlive_get_file_error	0
xboxlive_fire_event	-1
xboxlive_get_stats_for_user	-1
xboxlive_stats_setup	2
xboxlive_stats_set_stat_real	3
xboxlive_stats_set_stat_int	3
xboxlive_stats_set_stat_string	3
xboxlive_stats_delete_stat	2
xboxlive_stats_get_stat	2
xboxlive_stats_get_stat_names	1
xboxlive_stats_add_user	1
xboxlive_stats_remove_user	1
xboxlive_stats_flush_user	2
xboxlive_stats_get_leaderboard	6
xboxlive_stats_get_social_leaderboard	7
xboxlive_achievements_set_progress	3
xboxlive_set_rich_presence	3
xboxlive_matchmaking_create	-1
xboxlive_matchmaking_find	-1
xboxlive_matchmaking_start	1
xboxlive_matchmaking_stop	1
xboxlive_matchmaking_session_get_users	1
xboxlive_matchmaking_session_leave	1
xboxlive_matchmaking_send_invites	3
xboxlive_matchmaking_set_joinable_session	2
xboxlive_matchmaking_join_invite	4
xboxlive_matchmaking_join_session	3
xboxlive_matchmaking_set_find_timeout	1
xboxlive_chat_add_user_to_channel	2
xboxlive_chat_remove_user_from_channel	2
xboxlive_chat_set_muted	2
xboxlive_chat_get_muted	1
xboxlive_chat_add_user	1
xboxlive_chat_remove_user	1
xboxlive_chat_set_communication_relationship	3
xboxlive_set_service_configuration_id	1
uwp_was_terminated	0
uwp_is_suspending	0
uwp_is_constrained	0
uwp_suspend	0
uwp_show_help	1
psn_get_leaderboard_score_range	4
psn_default_user_name	0
psn_name_for_pad	1
psn_unlock_trophy	2
psn_get_trophy_unlock_state	1
psn_init_np_libs	3
psn_exit_np_libs	0
psn_get_leaderboard_score	2
psn_post_leaderboard_score	3
psn_post_leaderboard_score_comment	4
psn_check_np_availability	2
psn_tick_error_dialog	0
psn_get_friends_scores	4
psn_name_for_user	1
psn_default_user	0
psn_user_for_pad	1
psn_set_content_restriction	1
psn_load_modules	0
psn_get_avatar_url	1
psn_get_tus_data	2
psn_set_tus_data	4
psn_get_tus_variable	2
psn_set_tus_variable	3
psn_delete_tus_data	2
psn_content_restriction_add	2
psn_net_check	1
psn_setup_trophies	0
psn_tick	0
psn_init_trophy	1
psn_np_status	1
psn_show_error_dialog	1
psn_check_free_space	2
matchmaking_reset_create_params	0
matchmaking_add_create_param	2
matchmaking_session_create	2
matchmaking_session_get_users	1
matchmaking_session_get_owner	1
matchmaking_session_set_closed	1
matchmaking_session_set_open	1
matchmaking_session_set_hidden	1
matchmaking_reset_find_params	0
matchmaking_add_find_param	3
matchmaking_session_find	0
matchmaking_session_join	1
matchmaking_session_leave	1
matchmaking_session_update	1
matchmaking_start	2
matchmaking_stop	0
matchmaking_session_invite_start	1
matchmaking_send_invites_no_ui	4
matchmaking_send_invites	3
matchmaking_tick_invites	0
matchmaking_join_invite	1
video_open	1
video_close	0
video_draw	0
video_set_volume	1
switch_get_operation_mode	0
switch_get_performance_mode	0
switch_set_performance_config	2
switch_set_cpu_boost_mode	1
switch_get_performance_config	1
switch_language_get_desired_language	0
switch_set_local_network_mode	1
switch_controller_vibration_permitted	0
switch_controller_show_strap_guide	0
switch_controller_support_show	0
switch_controller_support_set_defaults	0
switch_controller_support_set_all	8
switch_controller_support_set_identification_color	2
switch_controller_support_set_identification_colour	2
switch_controller_support_set_show_explain_text	1
switch_controller_support_set_show_identification_colors	1
switch_controller_support_set_show_identification_colours	1
switch_controller_support_set_left_justify	1
switch_controller_support_set_permit_joycon_dual	1
switch_controller_support_set_singleplayer_only	1
switch_controller_support_set_maintain_connections	1
switch_controller_support_set_player_min	1
switch_controller_support_set_player_max	1
switch_controller_support_set_explain_text	2
switch_controller_support_get_player_count	0
switch_controller_support_get_selected_id	0
switch_controller_joycon_set_holdtype	1
switch_controller_joycon_get_holdtype	0
switch_controller_joycon_left_connected	1
switch_controller_joycon_right_connected	1
switch_controller_set_supported_styles	1
switch_controller_get_supported_styles	0
switch_controller_set_handheld_activation_mode	1
switch_controller_get_handheld_activation_mode	0
switch_controller_vibrate_hd	6
switch_controller_acceleration	-1
switch_controller_angular_velocity	-1
switch_controller_direction	-1
switch_controller_angle	-1
switch_controller_is_at_rest	-1
switch_controller_get_sixaxis_handle_count	1
switch_controller_set_gyro_zero_drift_mode	2
switch_controller_get_gyro_zero_drift_mode	3
switch_controller_is_sensor_fusion_enabled	2
switch_controller_enable_sensor_fusion	3
switch_controller_set_sensor_fusion_params	4
switch_controller_get_sensor_fusion_params	2
switch_controller_reset_sensor_fusion_params	2
switch_screenshot_disable	0
switch_screenshot_enable	0
switch_screenshot_set_orientation	1
switch_recording_enable	0
switch_recording_disable	0
switch_save_data_mount	1
switch_save_data_commit	0
switch_save_data_unmount	0
switch_theme_set	1
switch_add_ssl_certificate	2
switch_accounts_get_accounts	0
switch_accounts_get_nickname	1
switch_accounts_open_preselected_user	0
switch_accounts_open_user	1
switch_accounts_close_user	1
switch_accounts_login_user	1
switch_accounts_is_user_open	1
switch_accounts_is_user_online	1
switch_accounts_select_account	3
switch_accounts_get_online_token	1
switch_irsensor_get_mode	1
switch_irsensor_set_mode	2
switch_irsensor_common_config_set_all	5
switch_irsensor_common_config_set_exposure_time	2
switch_irsensor_common_config_set_light_target	2
switch_irsensor_common_config_set_gain	2
switch_irsensor_common_config_is_negative_image_used	2
switch_irsensor_cluster_config_set_defaults	1
switch_irsensor_cluster_config_set_window_of_interest	5
switch_irsensor_cluster_config_set_object_pixel_count_min	2
switch_irsensor_cluster_config_set_object_pixel_count_max	2
switch_irsensor_cluster_config_set_object_intensity_min	2
switch_irsensor_cluster_config_set_external_light_filtering	2
switch_irsensor_cluster_create_state_buffer	1
switch_irsensor_moment_config_set_defaults	1
switch_irsensor_moment_config_set_window_of_interest	5
switch_irsensor_moment_config_set_preprocess	2
switch_irsensor_moment_config_set_preprocess_intensity_threshold	2
switch_irsensor_moment_create_state_buffer	1
switch_irsensor_image_config_set_defaults	1
switch_irsensor_image_config_set_format	2
switch_irsensor_image_config_set_orig_format	2
switch_irsensor_image_config_set_trimming_format	2
switch_irsensor_image_config_set_trimming_start	3
switch_irsensor_image_config_set_external_light_filtering	2
switch_irsensor_image_create_state_buffers	1
switch_irsensor_hand_config_set_mode	2
switch_irsensor_hand_create_state_buffers	1
switch_bnvib_load	1
switch_bnvib_unload	1
switch_bnvib_get_value	2
switch_bnvib_is_looping	1
switch_bnvib_get_loop_end_position	1
switch_bnvib_get_loop_interval	1
switch_bnvib_get_loop_start_position	1
switch_bnvib_get_length	1
switch_bnvib_get_sampling_rate	1
switch_matchmaking_start	1
switch_matchmaking_stop	1
switch_matchmaking_session_create	6
switch_matchmaking_session_leave	2
switch_matchmaking_session_find	3
switch_matchmaking_session_join	2
switch_matchmaking_session_autojoin	3
switch_gameserver_login_user	3
switch_gameserver_logout_user	1
switch_controller_get_default joycon_assignment	0
switch_controller_set_default_joycon_assignment	1
switch_controller_start_lr_assignment	0
switch_controller_stop_lr_assignment	0
switch_leaderboard_get_scores	-1
switch_leaderboard_post_score	3
switch_leaderboard_post_common_data	-1
switch_error_show_os_code	1
switch_show_store	1
switch_error_get_os_code_info	1
switch_error_begin	0
switch_error_end	0
switch_error_set_application_code	1
switch_error_set_dialog_message	1
switch_error_set_fullscreen_message	1
switch_error_set_language_code	1
)";

// The win8 names come first and the uwp names after them, in one block registered by one call.
// Similar names can differ in count: win8_appbar_add_element takes 6 and uwp_appbar_add_element 7.
// This table is compared with the whole block, so an extra registered name fails as well as a
// missing one.
const char* const kStoreFamily = R"(
win8_livetile_tile_notification	4
win8_livetile_tile_clear	0
win8_livetile_badge_notification	1
win8_livetile_badge_clear	0
win8_livetile_queue_enable	1
win8_appbar_enable	1
win8_appbar_add_element	6
win8_appbar_remove_element	1
win8_share_image	3
win8_share_screenshot	2
win8_share_file	3
win8_share_url	3
win8_share_text	3
win8_settingscharm_add_entry	2
win8_settingscharm_add_html_entry	3
win8_settingscharm_add_xaml_entry	4
win8_settingscharm_set_xaml_property	4
win8_settingscharm_get_xaml_property	3
win8_settingscharm_remove_entry	1
win8_search_enable	1
win8_search_disable	0
win8_search_add_suggestions	1
win8_device_touchscreen_available	0
win8_secondarytile_pin	8
win8_secondarytile_delete	1
win8_secondarytile_badge_notification	2
win8_livetile_notification_begin	1
win8_livetile_notification_secondary_begin	2
win8_livetile_notification_expiry	1
win8_livetile_notification_tag	1
win8_livetile_notification_text_add	1
win8_livetile_notification_image_add	1
win8_livetile_notification_end	0
uwp_livetile_tile_clear	0
uwp_livetile_badge_notification	1
uwp_livetile_badge_clear	0
uwp_livetile_queue_enable	1
uwp_secondarytile_pin	8
uwp_secondarytile_delete	1
uwp_secondarytile_badge_notification	2
uwp_secondarytile_tile_clear	1
uwp_secondarytile_badge_clear	1
uwp_livetile_notification_begin	1
uwp_livetile_notification_secondary_begin	2
uwp_livetile_notification_expiry	1
uwp_livetile_notification_tag	1
uwp_livetile_notification_text_add	1
uwp_livetile_notification_image_add	1
uwp_livetile_notification_end	0
uwp_livetile_notification_template_add	1
uwp_appbar_enable	1
uwp_appbar_add_element	7
uwp_appbar_remove_element	1
uwp_device_touchscreen_available	0
)";

// Compared, like the store family, with everything its own registration call adds, so the table
// has to be complete.
const char* const kPushFamily = R"(
push_local_notification	4
push_get_first_local_notification	1
push_get_next_local_notification	1
push_cancel_local_notification	1
push_get_application_badge_number	0
push_set_application_badge_number	1
)";


// The argument lists handed to the spawner, one entry per launch, with the program name as the
// first element. Being global, it outlives a test and has to be cleared before launches are
// counted.
std::vector<std::vector<std::string>> g_spawned;
// What the captured spawn answers. A test sets it to false to play a launch that fails; SetUp puts
// it back to true for the next one.
bool g_spawnSucceeds = true;

// Takes the place of the real process start, so no browser opens during the tests. The arguments
// are recorded before the answer is given, which means that a launch made to fail is counted in
// g_spawned too.
bool CaptureSpawn(const std::vector<std::string>& argv) {
    g_spawned.push_back(argv);
    return g_spawnSucceeds;
}

// Joins the built-in call helpers with a pair of directories, save and game, and puts fakes behind
// the platform seams. The ds built-ins are not registered here; a test that needs them does so
// itself.
class PlatformBuiltinsTest : public BuiltinCallFixture, protected FileArea {
protected:
    // The base fixture is set up first because the registrations and calls build on it. Recorder,
    // success flag and seams are global, so they are reset here and do not depend on what an
    // earlier test left behind.
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Create();
        g_spawned.clear();
        g_spawnSucceeds = true;
        PlatformProcess_SetSpawner(CaptureSpawn);
        // Starts with default seams. A test that needs a fake input state, display or request
        // counter fills a PlatformServiceSeams of its own and sets it after this.
        PlatformServices_SetSeams({});
        Jaxo_Functions_Register();
        Win8_Functions_Register();
        InitPushFunctions();
    }
    // Undoes SetUp in reverse: seams and spawner go back first, then the directories are removed,
    // and the base fixture closes last. Without the first two steps, fakes of this file would stay
    // in force for later tests in the same process.
    void TearDown() override {
        PlatformServices_SetSeams({});
        PlatformProcess_SetSpawner(nullptr);
        Destroy();
        BuiltinCallFixture::TearDown();
    }
    // The message of the last runtime error report ("" for none), forgotten afterwards.
    static std::string TakeError() {
        // The message is copied into a string of its own before the clearing, so the returned text
        // does not depend on the report that is being dropped.
        std::string m = LastMessage();
        ClearErrors();
        return m;
    }
    // Calls a built-in and returns its text result. The text is copied into a std::string before
    // the value is freed, so it stays valid for the caller.
    static std::string Text(const char* name, const std::vector<ValueDesc>& args) {
        RValue r = Call(name, args);
        // A result of another kind becomes a text that no expectation uses. The comparison then
        // fails with a readable message.
        std::string s = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<not a string>";
        Value_Free(&r);
        return s;
    }
};

TEST_F(PlatformBuiltinsTest, EveryNameIsRegisteredInItsFamilysOrderWithItsArgumentCount) {
    // SetUp has already registered the three families. The registry is emptied so that the
    // platform family starts again at index 0 and the indices below can be compared with the
    // table.
    Code_Function_Free();
    Jaxo_Functions_Register();
    const std::vector<Name> platform = Parse(kPlatformFamily);
    // The first index after the platform family, internal built-ins included. The store family
    // must therefore begin exactly here.
    const int end = Code_Function_Count();
    // Covers just the first platform.size() entries, because the family goes on with internal
    // built-ins that the table does not list. The next checks place one of those between the end
    // of the table and the end of the family.
    ExpectSame(platform, Registered(0, int(platform.size())));
    // The family closes with the runtime's internal built-ins.
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("@@NewArray@@", &id));
    EXPECT_GE(id, int(platform.size()));
    EXPECT_LT(id, end);

    Win8_Functions_Register();
    // Here the range runs to the current end of the registry, so the size check in ExpectSame also
    // catches a name that was registered but is not in the table.
    ExpectSame(Parse(kStoreFamily), Registered(end, Code_Function_Count()));
    // Taken before InitPushFunctions, as the count is at that moment the index the first push
    // function will get.
    const int pushStart = Code_Function_Count();
    InitPushFunctions();
    ExpectSame(Parse(kPushFamily), Registered(pushStart, Code_Function_Count()));
}

// Runs url_open on web addresses, on names of files in the two areas and on texts it must refuse.
// For each it checks the result, the arguments given to the opener, the error report and the
// console.
TEST_F(PlatformBuiltinsTest, UrlsAndLocalFilesReachTheOpenerAsOneArgument) {
    Put(save + "page one.html", "<p>");
    Put(game + "readme.txt", "hi");
    struct Case {
        const char* text;
        // Not a plain success flag: 0 comes back for an address that was opened, but also for a
        // file: address and for a text without a protocol. The refused schemes give 1. A row
        // therefore has to be read together with its opened and error fields.
        double result;
        const char* opened;  // the opener's argument, null when it must not start
        const char* error;
        const char* console;
    };
    const std::string savePage = "file://" + save + "page%20one.html";
    const std::string gameFile = "file://" + game + "readme.txt";
    const Case cases[] = {
        {"http://example.com/a?q=1;rm -rf ~ `id` $(id) | cat > x", 0,
         "http://example.com/a?q=1;rm -rf ~ `id` $(id) | cat > x", "", ""},
        {"HTTPS://example.com//a\\b//c", 0, "HTTPS://example.com/a/b/c", "", ""},
        {"page one.html", 0, savePage.c_str(), "", ""},
        {"readme.txt", 0, gameFile.c_str(), "", ""},
        {"file:/etc/passwd", 0, nullptr, "file URI protocol not support.", ""},
        {"FILE:///etc/passwd", 0, nullptr, "file URI protocol not support.", ""},
        {"nothere.html", 0, nullptr, "Protocol missing from URL.", ""},
        {"mailto:someone@example.com", 1, nullptr, "Could not launch openUrl", "OpenURL: Only http and https"},
        {"javascript:alert(1)", 1, nullptr, "Could not launch openUrl", "OpenURL: Only http and https"},
        {"custom-handler://run?x", 1, nullptr, "Could not launch openUrl", "OpenURL: Only http and https"},
    };
    for (const Case& c : cases) {
        // Launches, console text and error report are global and would otherwise carry over from
        // the row before, where they could satisfy or spoil this row's checks.
        g_spawned.clear();
        Console().clear();
        ClearErrors();
        EXPECT_EQ(Number("url_open", {S(c.text)}), c.result) << c.text;
        if (c.opened) {
            // Stops the test unless there was exactly one launch, since the next line reads the
            // first entry.
            ASSERT_EQ(g_spawned.size(), 1u) << c.text;
            // Compares the whole argument list, so an address split in two or an added option
            // fails as well as a changed address.
            EXPECT_EQ(g_spawned[0], (std::vector<std::string>{"xdg-open", c.opened})) << c.text;
        } else {
            EXPECT_TRUE(g_spawned.empty()) << c.text;
        }
        const std::string error = TakeError();
        // A row that names an error needs just a part of the message, so the wording around it may
        // change. A row that names none must leave no report behind.
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        } else {
            EXPECT_EQ(error, "") << c.text;
        }
        EXPECT_NE(Console().find(c.console), std::string::npos) << c.text;
    }
    // The longer forms read only their first argument.
    g_spawned.clear();
    EXPECT_EQ(Number("url_open_full", {S("http://a.example/"), S("_blank"), S("x")}), 0);
    EXPECT_EQ(g_spawned.size(), 1u);
}

// Three ways to fail: a number instead of text, one argument too many, and an opener that does not
// start. The first two answer 0 with a report about the arguments; the last answers 1, with the
// same report that a refused scheme gives.
TEST_F(PlatformBuiltinsTest, UrlOpenRefusesWrongArgumentsAndReportsAFailedLaunch) {
    EXPECT_EQ(Number("url_open", {N(3)}), 0);
    EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
    EXPECT_EQ(Number("url_open", {S("http://a/"), S("b")}), 0);
    EXPECT_NE(TakeError().find("Illegal argument count"), std::string::npos);
    // Has to come before the failing launch below, because CaptureSpawn records that one too. It
    // shows that both argument errors are found before the opener is tried.
    EXPECT_TRUE(g_spawned.empty());
    g_spawnSucceeds = false;
    EXPECT_EQ(Number("url_open", {S("http://a.example/")}), 1);
    EXPECT_NE(TakeError().find("Could not launch openUrl"), std::string::npos);
}

// Starts real processes, without the fixture and its recorder, to show that an argument reaches
// the program whole. The file name holds what a shell would act on; if touch creates a file with
// exactly that name, no shell has taken it apart.
TEST(PlatformSpawnTest, ShellCharactersStayInsideTheirArgument) {
    // mkdtemp writes the final name over the six X, so the pattern must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/runner_spawn_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Has no slash after the directory's own, so as a single argument it names one file directly
    // in dir. Read by a shell, the text would end at the semicolon, and touch would create a file
    // called just "x".
    const std::string odd = dir + "/x;touch pwned && echo $(touch pwned2) `touch pwned3` >y";
    // Null selects the real process start, which this test needs in place of a recorder.
    PlatformProcess_SetSpawner(nullptr);
    ASSERT_TRUE(PlatformProcess_Spawn({"touch", odd}));
    // The child runs on its own: waited for up to twenty seconds (a loaded machine starts it late).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Spawn returns without waiting for touch to finish, so the file may appear later. The loop
    // ends as soon as it exists; the deadline only bounds the wait, and the check after the loop
    // decides.
    while (!std::filesystem::exists(odd) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(odd));
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // Together with the check of the full name this shows that the directory holds that file and
    // nothing else.
    EXPECT_EQ(entries, 1);
    // A program that does not exist must be reported to the caller as a failed start, and not just
    // end in a child that dies unseen. url_open needs this answer to tell that its opener is
    // missing.
    EXPECT_FALSE(PlatformProcess_Spawn({"runner-no-such-program-here"}));
    std::filesystem::remove_all(dir);
}

// Checks the conversion to 16-bit units first, then digests of texts and files, then base64. In
// the conversion, U+1F600 gives the unit F600 and then 0001, stored low byte first as 00 F6 01 00,
// and not a surrogate pair. The expected bytes contain zeros, so their length of 10 is passed
// explicitly: three characters of two bytes and one of four.
TEST_F(PlatformBuiltinsTest, DigestsOfTextsAndFiles) {
    // A character above U+FFFF is written as its low 16 bits, then its high bits.
    EXPECT_EQ(Platform_Utf16Units("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              std::string("A\0\xE9\0\xAC\x20\x00\xF6\x01\x00", 10));
    struct Case {
        const char* name;
        const char* text;
        const char* digest;
    };
    // The unicode forms digest the 16-bit units and not the UTF-8 bytes. "abc" goes in as the six
    // bytes 61 00 62 00 63 00, which is why its digests differ from those of the utf8 forms for
    // the same text.
    const Case cases[] = {
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        {"md5_string_unicode", "", "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.name, {S(c.text)}), c.digest) << c.name << " " << c.text;

    // The files hold the same three bytes as the text "abc" above, so their digests must equal the
    // utf8 ones. s.txt exists in both areas with different contents, which shows which one is
    // read; g.txt exists in the game area alone and shows the fallback.
    Put(save + "s.txt", "abc");
    Put(game + "g.txt", "abc");
    Put(game + "s.txt", "other");  // the save area comes first
    EXPECT_EQ(Text("md5_file", {S("s.txt")}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("sha1_file", {S("g.txt")}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Text("md5_file", {S("missing.txt")}), "");
    EXPECT_EQ(Text("base64_encode", {S("hello")}), "aGVsbG8=");
    EXPECT_EQ(Text("base64_decode", {S("aGVsbG8=")}), "hello");
}

// Checks the two halves of a locale name separately: the language goes through a numeric id and a
// table, the region is cut out of the name. An unknown language therefore does not cost the
// region: "xx_YY" gives "--" and "YY".
TEST(PlatformLocaleTest, LanguageAndRegionOfLocales) {
    int count = 0;
    Platform_LanguageTable(&count);
    // Pins the size of the table, so an entry added or dropped by accident is noticed even if no
    // case below uses it.
    EXPECT_EQ(count, 120);
    struct Case {
        const char* locale;
        const char* language;
        const char* region;
    };
    // The region ends before a "." or "@": "de_AT.UTF-8@euro" gives "AT". The language that comes
    // back can differ from the one in the locale, as the table has codes of its own: nb answers
    // "no" and km answers "kh".
    const Case cases[] = {
        {"da_DK.UTF-8", "da", "DK"}, {"en_US", "en", "US"},     {"de_AT.UTF-8@euro", "de", "AT"},
        {"nb_NO.UTF-8", "no", "NO"}, {"km_KH", "kh", "KH"},     {"hsb_DE", "dsb", "DE"},  // 46 answers its first pair
        {"ca_ES@valencia", "ca", "ES"}, {"C", "--", ""},        {"POSIX", "--", ""},
        {"", "--", ""},              {"xx_YY", "--", "YY"},     {"fa_IR", "--", "IR"},
    };
    for (const Case& c : cases) {
        // Goes from the locale to the id and from the id back to a code. Where two languages share
        // an id, the way back finds the first of them, so hsb comes out as dsb.
        EXPECT_STREQ(Platform_LanguageForId(Platform_LanguageIdOfLocale(c.locale)), c.language) << c.locale;
        EXPECT_EQ(Platform_RegionOfLocale(c.locale), c.region) << c.locale;
    }
    EXPECT_STREQ(Platform_LanguageForId(3), "ca");
    // An id outside the table must give the same "--" as an unknown language and not read past the
    // table's end.
    EXPECT_STREQ(Platform_LanguageForId(9999), "--");
}

// The same lookup through the built-ins, driven by the LC_ALL variable of this process. The
// variable changes after SetUp has registered the functions, so a locale read at registration
// would give the wrong answer.
TEST_F(PlatformBuiltinsTest, LanguageAndRegionFollowTheUserLocale) {
    const char* saved = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the text that getenv returned. After this the
    // pointer serves just to tell whether the variable was set at all.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "da_DK.UTF-8", 1);
    EXPECT_EQ(Text("os_get_language", {}), "da");
    EXPECT_EQ(Text("os_get_region", {}), "DK");
    // A variable that was not set is removed again rather than set to an empty text, so later
    // tests find the environment as it was. The checks above are EXPECT and not ASSERT, so this
    // line is reached even when they fail.
    if (saved) setenv("LC_ALL", keep.c_str(), 1); else unsetenv("LC_ALL");
}

// The version is major * 65536 + minor. "6.1.0-18-amd64" gives 393217 with everything after the
// minor number ignored, "5.15" gives 327695, and "4" counts as 4.0 and gives 262144. A text
// without a leading number, or with one too large to hold, gives 0.
TEST(PlatformSystemTest, KernelVersionAndMachineId) {
    EXPECT_EQ(Platform_VersionOfRelease("6.1.0-18-amd64"), 6 * 65536 + 1);
    EXPECT_EQ(Platform_VersionOfRelease("5.15"), 5 * 65536 + 15);
    EXPECT_EQ(Platform_VersionOfRelease("4"), 4 * 65536);
    EXPECT_EQ(Platform_VersionOfRelease("unknown"), 0);
    EXPECT_EQ(Platform_VersionOfRelease("99999999999999999999.1"), 0);
    // Asks the running kernel, whose version differs from machine to machine, so there is just a
    // lower bound: anything above 1.0.
    EXPECT_GT(Platform_OSVersion(), 65536);

    const std::string path = ::testing::TempDir() + "platform_machine_id";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before it is read. The line break at the end must not become part of the id.
    std::ofstream(path) << "0123456789abcdef\n";
    Platform_SetMachineIdPath(path.c_str());
    EXPECT_EQ(Platform_GetDeviceId(), "0123456789abcdef");
    // A path that does not exist plays a machine without an id file, which must give the fixed
    // text and not an error.
    Platform_SetMachineIdPath((path + ".none").c_str());
    EXPECT_EQ(Platform_GetDeviceId(), "NOT SUPPORTED");
    // Drops the test's path before its file is removed, so a later test does not look for the id
    // there.
    Platform_SetMachineIdPath(nullptr);
    std::filesystem::remove(path);
}

// os_get_info answers the number of a ds map, so the map system has to be running and its
// built-ins registered before the call. The content is then read with ds_map_find_value, the way a
// script would do it.
TEST_F(PlatformBuiltinsTest, OsGetInfoGivesAMapWithTheDeviceId) {
    Ds_Init();
    InitDsFunctions();
    const std::string path = save + "machine-id";
    Put(path, "feedface\n");
    Platform_SetMachineIdPath(path.c_str());
    const double map = Number("os_get_info", {});
    // Reset before the map is read. The id found below must therefore have been stored in the map
    // during the call and cannot come from a later look at the file.
    Platform_SetMachineIdPath(nullptr);
    // A negative number would mean that no map was made, and the lookups below would have nothing
    // to read.
    ASSERT_GE(map, 0);
    EXPECT_EQ(Text("ds_map_find_value", {N(map), S("udid")}), "feedface");
    EXPECT_EQ(Text("ds_map_find_value", {N(map), S("video_adapter_description")}), "");
    EXPECT_EQ(Number("ds_map_find_value", {N(map), S("video_adapter_vendorid")}), 0);
    Ds_Shutdown();
}

// A table of four virtual buttons standing in for the input state.
struct FakeKeys {
    // Everything is static because the seams are given these functions without an object. The
    // contents last from one test to the next, so a test that uses the table has to free the slots
    // first.
    static inline bool used[4];
    static inline bool shown[4];
    static inline int key[4];
    // Ignores the rectangle and keeps the key code. The lowest free slot is taken, counted from 0,
    // and -1 means that the table is full.
    static int32_t Add(double, double, double, double, int32_t k) {
        for (int i = 0; i < 4; ++i)
            if (!used[i]) {
                used[i] = true;
                key[i] = k;
                return i;
            }
        return -1;
    }
    // Neither this nor Show checks the slot, so both rely on the built-ins to refuse a bad handle
    // before they are called. A wrong handle that slipped through would write outside the arrays.
    static void Delete(int32_t slot) { used[slot] = false; }
    static void Show(int32_t slot, bool on) { shown[slot] = on; }
};

// Scripts see handles and the table sees slots, one lower: handle 1 is slot 0. The test fills the
// table, switches and deletes single keys, and then tries handles on both sides of the range.
TEST_F(PlatformBuiltinsTest, VirtualKeysAnswerHandlesAndRefuseBadOnes) {
    FakeKeys::used[0] = FakeKeys::used[1] = FakeKeys::used[2] = FakeKeys::used[3] = false;
    PlatformServiceSeams seams;
    seams.virtualKeyAdd = FakeKeys::Add;
    // Must match the size of the FakeKeys arrays. With 4 slots the valid handles are 1 to 4.
    seams.virtualKeyCount = 4;
    seams.virtualKeyDelete = FakeKeys::Delete;
    seams.virtualKeyShow = FakeKeys::Show;
    PlatformServices_SetSeams(seams);
    // The loop number serves as the expected handle and also sets the key code, 65 to 68. Handle 3
    // thus stores 67 in slot 2, which the next line checks.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Number("virtual_key_add", {N(0), N(0), N(10), N(10), N(64 + i)}), i);
    EXPECT_EQ(FakeKeys::key[2], 67);
    // A full table answers -1 unchanged; the step from slot to handle must not turn it into 0. The
    // call uses the function's second name, so that one is covered too.
    EXPECT_EQ(Number("Jaxo_AddVirtualKey", {N(0), N(0), N(10), N(10), N(70)}), -1);  // all in use
    // Handle 2 has to reach slot 1. A handle passed on without the shift would switch slot 2, and
    // the check would fail.
    Call("virtual_key_show", {N(2)});
    EXPECT_TRUE(FakeKeys::shown[1]);
    Call("virtual_key_hide", {N(2)});
    EXPECT_FALSE(FakeKeys::shown[1]);
    Call("virtual_key_delete", {N(3)});
    EXPECT_FALSE(FakeKeys::used[2]);
    // 0 would become slot -1 and 5 would become slot 4, the nearest values outside on either side,
    // and -3 lies further below. The three functions must each report them.
    for (const char* name : {"virtual_key_delete", "virtual_key_show", "virtual_key_hide"})
        for (double handle : {0.0, 5.0, -3.0}) {
            ClearErrors();
            Call(name, {N(handle)});
            EXPECT_NE(TakeError().find("Illegal virtual key handle"), std::string::npos) << name << " " << handle;
        }
    // The refused deletions must have left the table alone: slot 2 was freed on purpose above, and
    // the other three are still in use.
    EXPECT_TRUE(FakeKeys::used[0] && FakeKeys::used[1] && FakeKeys::used[3]);
}

// The last size handed to the guiApply seam. It is global because the lambda that fills it
// captures nothing.
GuiSize g_applied;
// Follows the GUI size through its states: the display's size before a request, then the requested
// one, then the display's again after maximising. Each request must also reach guiApply with
// matching fields.
TEST_F(PlatformBuiltinsTest, GuiSizingRequestsAndAnswers) {
    PlatformServiceSeams seams;
    seams.guiApply = [](const GuiSize& size) { g_applied = size; };
    seams.displayWidth = [] { return int32_t(1920); };
    seams.displayHeight = [] { return int32_t(1080); };
    PlatformServices_SetSeams(seams);
    // No size has been requested yet, so the answer is the display's from the seams. The later
    // answer of 640 shows that a request takes precedence over it.
    EXPECT_EQ(Number("display_get_gui_width", {}), 1920);
    EXPECT_EQ(Number("display_get_gui_height", {}), 1080);
    Call("display_set_gui_size", {N(640), N(360)});
    EXPECT_EQ(Number("display_get_gui_width", {}), 640);
    EXPECT_EQ(Number("display_get_gui_height", {}), 360);
    EXPECT_FALSE(g_applied.maximise);
    // Called without arguments although the function is registered with two, and with four further
    // down, so the built-in has to fill in what is missing. Here the scales become 1.
    Call("display_set_gui_maximise", {});
    EXPECT_TRUE(g_applied.maximise);
    EXPECT_EQ(g_applied.scaleX, 1);
    EXPECT_EQ(g_applied.scaleY, 1);
    // 2147483648 is one more than the largest 32-bit signed integer, so the offset fields need a
    // type that can hold it. Both offsets get this value when the call leaves them out.
    EXPECT_EQ(g_applied.offsetX, 2147483648.0);
    EXPECT_EQ(g_applied.offsetY, 2147483648.0);
    // Maximising also drops the 640 x 360 requested before; otherwise the width would still be
    // 640.
    EXPECT_EQ(Number("display_get_gui_width", {}), 1920);
    // Four different values show the order of the arguments: scale x, scale y, offset x, offset y.
    // The other spelling of the name has to do the same work.
    Call("display_set_gui_maximize", {N(2), N(3), N(4), N(5)});
    EXPECT_EQ(g_applied.scaleX, 2);
    EXPECT_EQ(g_applied.scaleY, 3);
    EXPECT_EQ(g_applied.offsetX, 4);
    EXPECT_EQ(g_applied.offsetY, 5);
    EXPECT_EQ(Number("display_get_dpi_x", {}), 96);
}

// The number that the currentRequestId seam returns. 41 is unlike the other answers in the table,
// so a result of 41 can be traced back to this counter.
int32_t g_requestCounter = 41;
// Calls built-ins of services that are not there and checks that each gives its fixed answer at
// once. Some still check their arguments first and report a wrong count, type or slot; others
// accept whatever they are given. The table keeps these differences, since a script can see them.
TEST_F(PlatformBuiltinsTest, AbsentServicesAnswerAtOnce) {
    PlatformServiceSeams seams;
    seams.currentRequestId = [] { return g_requestCounter; };
    PlatformServices_SetSeams(seams);
    struct Case {
        const char* name;
        std::vector<ValueDesc> args;
        const char* result;  // "left" leaves the result alone; otherwise a number or "s:" text
        const char* error;
        const char* console;
    };
    // Advertising slot 4 is accepted and 5 refused, and ads_move takes the slot as its last
    // argument. After such an error ads_get_display_width answers 0, while ads_disable leaves the
    // result alone. xboxone_get_user_count is registered without arguments but answers -1 without
    // a report when given three. The winphone functions name wrong arguments on the console; with
    // one argument winphone_tile_cycle_images reports a runtime error as well.
    const Case cases[] = {
        {"achievement_login", {}, "left", "", ""},
        {"achievement_post", {S("ach"), N(50)}, "0", "", ""},
        {"achievement_post", {S("ach")}, "0", "Illegal argument count", ""},
        {"achievement_post_score", {N(1), N(50)}, "0", "Illegal argument type", ""},
        {"achievement_event", {S("e")}, "0", "", "Calling F_Jaxo_AchievementEvent\n"},
        {"achievement_load_leaderboard", {S("a"), N(1), N(2), N(3)}, "0", "", ""},
        {"openfeint_accept_challenge", {}, "s:", "", ""},
        {"cloud_string_save", {S("data"), S("desc")}, "41", "", ""},
        {"cloud_string_save", {N(1), N(2)}, "0", "Illegal argument type", ""},
        {"cloud_file_save", {S("nothere.sav"), S("desc")}, "0", "", "ERROR!!! :: Failed to open file: nothere.sav\n"},
        {"cloud_synchronise", {}, "41", "", ""},
        {"ads_get_display_width", {N(5)}, "0", "Illegal advertising slot number", ""},
        {"ads_get_display_width", {N(4)}, "0", "", ""},
        {"ads_disable", {N(7)}, "left", "Illegal advertising slot number", ""},
        {"Jaxo_DisableAds", {}, "left", "", ""},
        {"ads_move", {N(0), N(0), N(5)}, "left", "Illegal advertising slot number", ""},
        {"analytics_event_ext", {S("ev"), S("k"), N(1), S("odd")}, "left", "", ""},
        {"device_get_tilt_x", {}, "0", "", ""},
        {"Jaxo_GetDevice", {}, "-1", "", ""},
        {"extension_stubfunc_string", {}, "s:", "", ""},
        {"winphone_tile_title", {S("t")}, "0", "", "Windows Phone functionality not supported on this platform\n"},
        {"winphone_tile_title", {N(5)}, "0", "", "incorrect arguments to winphone_tile_title( title )\n"},
        {"winphone_tile_back_image_wide", {}, "0", "", "incorrect arguments to winphone_tile_back_image_wide( filename )\n"},
        {"winphone_tile_count", {N(1)}, "left", "", "Windows Phone functionality not supported on this platform\n"},
        {"winphone_tile_cycle_images", {N(1)}, "0", "Illegal argument count",
         "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n"},
        {"winphone_tile_cycle_images", {S("a"), S("b")}, "0", "", "not supported on this platform\n"},
        {"xboxone_get_user_count", {N(1), S("x"), N(3)}, "-1", "", ""},
        {"switch_bnvib_load", {}, "-1", "", ""},
        {"psn_tick", {}, "-1", "", ""},
        {"win8_livetile_tile_clear", {}, "0", "", "Windows8 functionality not supported\n"},
        {"uwp_appbar_enable", {N(1)}, "0", "", "Windows UWP functionality not supported\n"},
        {"push_local_notification", {N(0), N(0), S("t"), S("m")}, "0", "",
         "Push notification functionality not supported on this platform\n"},
        {"push_get_application_badge_number", {}, "-1", "", ""},
    };
    for (const Case& c : cases) {
        Console().clear();
        ClearErrors();
        RValue r = Call(c.name, c.args);
        // The number of arguments is part of the label because some names appear more than once:
        // "achievement_post 2" and "achievement_post 1" are different cases.
        const std::string what = std::string(c.name) + " " + std::to_string(c.args.size());
        if (std::string(c.result) == "left") {
            // A built-in that leaves its result alone is seen here as an undefined value, which is
            // not the same as answering 0.
            EXPECT_EQ(r.Kind(), KIND_UNDEFINED) << what;
        } else if (c.result[0] == 's') {
            // Ends the test before a value of another kind is read as text.
            ASSERT_EQ(r.Kind(), KIND_STRING) << what;
            // The + 2 skips the "s:" mark, and what remains is the expected text. The comparison
            // comes before Value_Free, while the value still holds its text.
            EXPECT_STREQ(Value_StringTextOrNull(&r), c.result + 2) << what;
        } else {
            ASSERT_EQ(r.Kind(), KIND_NUMBER) << what;
            // An exact comparison is enough, because the numbers in the table are small whole ones
            // that a double holds without rounding.
            EXPECT_EQ(r.val, std::atof(c.result)) << what;
        }
        Value_Free(&r);
        const std::string error = TakeError();
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << what << ": " << error;
        } else {
            EXPECT_EQ(error, "") << what;
        }
        // A part of the output is enough here, so a call may print more than the expected line. On
        // failure the whole console text is shown.
        EXPECT_NE(Console().find(c.console), std::string::npos) << what << ": " << Console();
    }
    EXPECT_EQ(g_requestCounter, 41);  // read, never advanced
}

}  // namespace
