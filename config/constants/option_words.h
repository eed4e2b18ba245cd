#ifndef WAKEUP_CONFIG_CONSTANTS_OPTION_WORDS_H
#define WAKEUP_CONFIG_CONSTANTS_OPTION_WORDS_H

#include <string>

#include "config/constants/default_wakeup_word.h"

// Option words of host texts, configuration entries, file names and record keys.
// Each including source file keeps its own copy; all copies hold the same text.
namespace AudioEngine {
namespace Wakeup {
// Options matched in host parameter texts.
const std::string SENSIBILITY_PREFIX = "sensibility:";
const std::string SKIP_FRAME = "skip_frame";
const std::string END_OF_PCM = "end_of_pcm";
const std::string VAD_SPEECH = "vad_speech";
const std::string VAD_SILENCE = "vad_silence";

// Entries of the "ControlParams" list (SKIP_FRAME above is one of them).
const std::string HALF_MODEL = "half_model";
const std::string NO_PRUNE = "no_prune";
const std::string KWS_NODES_600 = "kws_nodes_600";
const std::string AEC_SLIDE = "aec_slide";
const std::string PCM_ENCRYPT = "pcm_encrypt";
const std::string ENG_NAS_MODEL = "eng_nas_model";
const std::string BINPHONE_MODEL = "binphone_model";

// File and directory names.
const std::string WAKEUP_CONFIG_FILE = "/wakeup_config.json";
const std::string WAKEUP_CONFIG_USER_FILE = "/wakeup_config_user.json";
const std::string DECRYPT_FILE_DIR = "/decryptfile/";
const std::string ONE_DAT_FILE = "one.dat";
const std::string WAKEUP_DSP_CONFIG_FILE = "/wakeup_dsp_config";
const std::string ADDR_MAP_FILE = "addr_map.txt";
const std::string AP_FST_DIR = "ap_fst/";
const std::string ENROLL_PHRASE_FILE = "enroll_phrase.txt";
const std::string TMP_DIR = "/tmp";
const std::string WAKEUP_PCM_FILE = "/wakeup.pcm";
const std::string WAKEUP_JSON_FILE = "/wakeup.json";

// Key of a vendor version file.
const std::string VENDOR_VERSION_KEY = "Version";

// Markers and keys of the enrolment phrase file.
const std::string ENCRYPTED_MARK = "encrypted";
const std::string ENCRYPTED_KEYSTORE_MARK = "encrypted_keystore";
const std::string ENCRYPTED_VLKS_MARK = "encrypted_vlks";
const std::string PHONES_PREFIX = "phones:";
const std::string CLONE_PREFIX = "clone:";
const std::string PINYIN_PREFIX = "pinyin:";
const std::string FILTER_ENABLE = "filter_enable";
const std::string FILTER_CUTOFF_FREQ = "filter_cutoff_freq";

// Keys of the wake-up report record and the enrolment debug information.
const std::string ASR_SCORE_INFO = "AsrScoreInfo";
const std::string SIGNAL_ANGLE = "SignalAngle";
const std::string ECHO_SIGNAL_ENERGY = "EchoSignalEnergy";
const std::string CLOUD_CHECK_LEVEL = "CloudCheckLevel";
const std::string VPR_INFO = "VprInfo";
const std::string VEX_EVENT_VPR_INFO = "VexEventVprInfo";
const std::string VEX_EVENT_LEARN_INFO = "VexEventLearnInfo";
const std::string VEX_EVENT_WAKEUP_INFO = "VexEventWakeupInfo";
const std::string KWS_INFO = "KwsInfo";

// Keys of the host's JSON parameters.
const std::string BEST_CHANNEL = "best_channel";
const std::string WAKEUP_SCENE = "WakeupScene";
const std::string VPR_TRD_TYPE = "VprTrdType";
const std::string EXEC_STATUS = "ExecStatus";
const std::string REPORT_PATH = "ReportPath";
const std::string REPORT_SWITCH = "ReportSwitch";
const std::string REPORT_DEVICE_ID = "ReportDeviceId";
const std::string REPORT_ROM_VERSION = "ReportRomVersion";
const std::string SOUND_LOCATION = "SoundLocation";
const std::string TDNN_THRES = "TdnnThres";
const std::string E2E_THRES = "E2EThres";
const std::string SHORT_WAKEUP_WORD = "ShortWakeupWord";
const std::string REPORT_INFO = "reportInfo";
} // namespace Wakeup
} // namespace AudioEngine

#endif
