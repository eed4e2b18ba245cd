/*
 * Splits a string in place into tokens, for narrow and wide text. A call with a string starts
 * there, and a call with null resumes from the context. Delimiters before a token are skipped, so
 * empty tokens are not returned.
 */
#include "bounds_check.h"

namespace {

template <typename CharT>
bool IsDelimiter(CharT c, const CharT *delimiters)
{
    for (const CharT *d = delimiters; *d != 0; ++d) {
        if (*d == c) {
            return true;
        }
    }
    return false;
}

// The position lives only in the caller's context, so any number of threads may tokenise at once.
template <typename CharT>
CharT *NextToken(CharT *strToken, const CharT *strDelimit, CharT **context)
{
    if (strDelimit == nullptr || context == nullptr) {
        return nullptr;
    }
    CharT *position = strToken != nullptr ? strToken : *context;
    if (position == nullptr) {
        return nullptr;
    }
    while (*position != 0 && IsDelimiter(*position, strDelimit)) {
        ++position;
    }
    if (*position == 0) {
        *context = position;
        return nullptr;
    }
    CharT *token = position;
    while (*position != 0 && !IsDelimiter(*position, strDelimit)) {
        ++position;
    }
    // For "a,,b" split at commas, the first comma becomes the terminator and the context points at
    // the second. At the end of the string the position stays on the terminator.
    if (*position != 0) {
        *position++ = 0;
    }
    *context = position;
    return token;
}

}  // namespace

extern "C" {

char *strtok_s(char *strToken, const char *strDelimit, char **context)
{
    return NextToken(strToken, strDelimit, context);
}

wchar_t *wcstok_s(wchar_t *strToken, const wchar_t *strDelimit, wchar_t **context)
{
    return NextToken(strToken, strDelimit, context);
}

}
