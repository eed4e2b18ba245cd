/*
 * Spells out the words that FeaturesController looks for in host texts. They are matched in two
 * ways: some are found anywhere in a text, while those in the controller's name map count only
 * when they are the whole text. What follows a key is normally taken up to the end of the text, so
 * joining several settings into one text can change what is recognised.
 */
#ifndef WAKEUP_CONFIG_CONSTANTS_FEATURE_WORDS_H
#define WAKEUP_CONFIG_CONSTANTS_FEATURE_WORDS_H

#include <string>

// Words of host parameter texts and "Features" entries. Names ending in _KEY are
// followed by a value in the text; the clone provenance keys are also line keys
// of the enrolment phrase file.
namespace AudioEngine {
namespace Wakeup {
// The number after this key is a bit mask in decimal; reading stops at the first non-digit, so
// more text may follow.
const std::string FEATURE_WORD_WAKEUP_FEATURES_KEY = "wakeup_features=";
// Selects English only if the rest of the text is exactly "en"; "language=en-US" or a trailing
// blank does not match.
const std::string FEATURE_WORD_LANGUAGE_KEY = "language=";
const std::string FEATURE_WORD_AREA_KEY = "area=";
const std::string FEATURE_WORD_ENGLISH = "en";
const std::string FEATURE_WORD_CLOUD_TRUE = "cloud=true";
const std::string FEATURE_WORD_MULTI_CMDS = "multi_cmds";
const std::string FEATURE_WORD_IS_DEFAULT_PHRASE = "isDefaultPhrase";
// Found anywhere in a text, and besides the controller's switch it changes file names for the
// whole process through WakeupConf.
const std::string FEATURE_WORD_KWS_NODES_900 = "kws_nodes_900";
const std::string FEATURE_WORD_DRV_OPTIMIZATION = "drv_optimization";
const std::string FEATURE_WORD_RE_ENROLL = "reEnroll";
const std::string FEATURE_WORD_UNENCRYPTED = "unencrypted";
const std::string FEATURE_WORD_CONF_UPGRADE = "conf_upgrade";
const std::string FEATURE_WORD_FIVE_ENROLL = "five_enroll";
const std::string FEATURE_WORD_WAKEUP_CONTINUOUS = "wakeup_continuous";
const std::string FEATURE_WORD_NO_VPR = "no_vpr";
const std::string FEATURE_WORD_VAD_ENABLE = "vad_enable";
const std::string FEATURE_WORD_INDEPENDENT_AEC = "independent_aec";
const std::string FEATURE_WORD_DRV_DNN_E2E = "drv_dnn_e2e";
const std::string FEATURE_WORD_AEC_DNN_E2E = "aec_dnn_e2e";
const std::string FEATURE_WORD_PC_DNN_E2E = "pc_dnn_e2e";
const std::string FEATURE_WORD_DRV_COMPOSITE = "drv_composite";
const std::string FEATURE_WORD_LP_COMPOSITE = "lp_composite";
const std::string FEATURE_WORD_AEC_COMPOSITE = "aec_composite";
const std::string FEATURE_WORD_PC_COMPOSITE = "pc_composite";
const std::string FEATURE_WORD_NO_HOTWORD = "no_hotword";
const std::string FEATURE_WORD_THIRD_PLATFORM = "third_platform";
const std::string FEATURE_WORD_BORDER_OFFSET = "border_offset";
const std::string FEATURE_WORD_ENROLL_FILTER = "enroll_filter";
const std::string FEATURE_WORD_SNR_CHECK = "snr_check";
const std::string FEATURE_WORD_DTW_ENABLE = "dtw_enable";
const std::string FEATURE_WORD_NNET3_ENABLE = "nnet3_enable";
const std::string FEATURE_WORD_CONFORMER_ENABLE = "conformer_enable";
const std::string FEATURE_WORD_CLOUD_ENABLE = "cloud_enable";
const std::string FEATURE_WORD_IIR_ENABLE = "iir_enable";
const std::string FEATURE_WORD_PRUNE_FULL = "prune_full";
const std::string FEATURE_WORD_CLONE_TRUE = "clone=true";
const std::string FEATURE_WORD_CLONE_PATH_KEY = "clone_path=";
const std::string FEATURE_WORD_SOURCE_DEVICE_KEY = "source_device=";
const std::string FEATURE_WORD_SOURCE_VERSION_KEY = "source_version=";
const std::string FEATURE_WORD_DESTINATION_DEVICE_KEY = "destination_device=";
const std::string FEATURE_WORD_DESTINATION_VERSION_KEY = "destination_version=";
// Has to be the whole text to count, whereas the false form below is found anywhere in a text.
const std::string FEATURE_WORD_SCREENOFF_TRUE = "screenoff=true";
const std::string FEATURE_WORD_SCREENOFF_FALSE = "screenoff=false";
const std::string FEATURE_WORD_NATIVE_BIND = "native_bind";
// Read on request by GetWakeupTaPath; FeaturesConfig does not store its value.
const std::string FEATURE_WORD_TA_PATH_KEY = "ta_path=";
} // namespace Wakeup
} // namespace AudioEngine

#endif
