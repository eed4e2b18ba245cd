#ifndef WAKEUP_CONFIG_CONSTANTS_KWS_VOCABULARY_H
#define WAKEUP_CONFIG_CONSTANTS_KWS_VOCABULARY_H

#include <string>

#include "config/constants/scene_model_file_list.h"

// Vocabulary shared with the keyword-spotting library: its JSON keys, its result words and
// the report keys built from them. Prefixed with KWS_ so that texts equal to option or
// feature words ("skip_frame", "half_model", "native_bind") keep distinct names.
namespace AudioEngine {
namespace Wakeup {
// State file of the user-defined wake-up word (callers put "/" before it).
const std::string KWS_USER_WAKEUP_WORD_FILE = "wakeup_word.txt";

// Keys of the JSON texts given at initialisation, start and parameter change.
const std::string KWS_RES_PATH = "res_path";
const std::string KWS_LEXICON_PATH = "lexicon_path";
const std::string KWS_SCENARIO_TYPE = "scenario_type";
const std::string KWS_ACOUSTICS_MODEL = "acousticsModel";
const std::string KWS_DATA_PATH = "data_path";
const std::string KWS_HALF_MODEL = "half_model";
const std::string KWS_ENABLE_DBNORM = "enable_dbnorm";
const std::string KWS_SCORE_JUDGE_PARAMS = "score_judge_params";
const std::string KWS_UNCONF_PHONE_NUM = "unconf_phone_num";
const std::string KWS_UNCONF_PHONE_NUM_RELATIVE = "unconf_phone_num_relative";
const std::string KWS_RELOAD_LEXICON = "reload_lexicon";
const std::string KWS_SKIP_FRAME = "skip_frame";
const std::string KWS_CHANNEL_CNT = "channel_cnt";
const std::string KWS_LANGUAGE_TYPE = "language_type";
const std::string KWS_UPDATE_RUN_PARAMS = "update_run_params";
const std::string KWS_DECODER_MODE = "decoder_mode";
const std::string KWS_SUPPORT_DECODER_COMPOSITE = "support_decoder_composite";
const std::string KWS_ENABLE_WRITE_E2E = "enable_write_e2e";
const std::string KWS_NATIVE_BIND = "native_bind";
const std::string KWS_USER_DEFINED = "user_defined";
const std::string KWS_SUPPORT_E2E = "kws2_support_e2e";
const std::string KWS_SET_PARAMS_INDEX = "set_params_index";
const std::string KWS_PALTFORM_FEATURE = "paltform_feature";
const std::string KWS_CLOUD_SWITCH = "CloudSwitch";
const std::string KWS_DECODER_TYPE = "DecoderType";
const std::string KWS_WAKEUP_TYPE = "WakeupType";
const std::string KWS_UNCONFIDENT_WORD = "UnconfidentWord";
const std::string KWS_SHORT_WORDS_PARAMS = "ShortWordsParams";

// Keys of the host's JSON parameters.
const std::string KWS_TDNN_REPORT_DELTA = "TdnnReportDelta";
const std::string KWS_E2E_REPORT_DELTA = "E2EReportDelta";
const std::string KWS_LOCATION = "location";

// The result-type key of the library's result JSON and its values.
const std::string KWS_RESULT_TYPE = "result_type";
const std::string KWS_RESULT_UNCONFIDENT = "unconfident";
const std::string KWS_RESULT_FAILURE = "failure";
const std::string KWS_RESULT_NO_SPEECH = "no_speech";
const std::string KWS_RESULT_WAKEUP = "wakeup";
const std::string KWS_RESULT_PRE_WAKEUP = "pre_wakeup";
const std::string KWS_RESULT_LOW_THRES_REPORT = "low_thres_report";

// Keys inside the result JSON.
const std::string KWS_WORD = "word";
const std::string KWS_PINYIN = "pinyin";
const std::string KWS_WORD_EXTRA_INFO = "word_extra_info";
const std::string KWS_WORD_START_FRAME = "word_start_frame";
const std::string KWS_WORD_END_FRAME = "word_end_frame";
const std::string KWS_WORD_PHONE_LIST = "word_phone_list";
const std::string KWS_WORD_SCORE_LIST = "word_score_list";
const std::string KWS_SCORE = "score";
const std::string KWS_ENERGY = "energy";
const std::string KWS_CHANNEL = "channel";
const std::string KWS_RESULT_INFO = "ResultInfo";
const std::string KWS_E2E_SCORE = "E2EScore";

// Keys and decoder words of the wake-up and continuous report information.
const std::string KWS_REPORT_RESULT = "ReportResult";
const std::string KWS_REPORT_WORD = "ReportWord";
const std::string KWS_REPORT_WITH_WAKEUP = "report_with_wakeup";
const std::string KWS_REPORT_TYPE = "report_type";
const std::string KWS_DECODER_ID = "DecoderId";
const std::string KWS_DECODER_TYPE_ID = "decoder_type_id";
const std::string KWS_DECODER_TDNN = "tdnn";
const std::string KWS_DECODER_E2E = "e2e";
const std::string KWS_DECODER_CONFORMER = "conformer";
} // namespace Wakeup
} // namespace AudioEngine

#endif
