#include "enroll_engine.h"
namespace AudioEngine { namespace Enroll { void EnrollEngine::UpdateDtwTemplate() {} } }
