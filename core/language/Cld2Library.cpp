// Each function the language recogniser uses, passed to CLD2's own.
#include "core/language/Cld2Library.h"

#include <cstdio> // compact_lang_det.h uses FILE without including it

#include <cld2/public/compact_lang_det.h>

namespace {

using stashwick::Cld2Library::kLibrary;
using stashwick::forwarding::forwarded;

} // namespace

namespace CLD2 {

// The library's own names for its C++ functions.
Language ExtDetectLanguageSummaryCheckUTF8(const char *buffer, int buffer_length, bool is_plain_text,
                                           const CLDHints *cld_hints, int flags, Language *language3, int *percent3,
                                           double *normalized_score3, ResultChunkVector *resultchunkvector,
                                           int *text_bytes, bool *is_reliable, int *valid_prefix_bytes)
{
    return forwarded<&ExtDetectLanguageSummaryCheckUTF8, kLibrary>(
        "_ZN4CLD233ExtDetectLanguageSummaryCheckUTF8EPKcibPKNS_8CLDHintsEiPNS_8LanguageEPiPdPSt6vectorINS_"
        "11ResultChunkESaISA_EES7_PbS7_")(buffer, buffer_length, is_plain_text, cld_hints, flags, language3, percent3,
                                          normalized_score3, resultchunkvector, text_bytes, is_reliable,
                                          valid_prefix_bytes);
}

const char *LanguageCode(Language lang)
{
    return forwarded<&LanguageCode, kLibrary>("_ZN4CLD212LanguageCodeENS_8LanguageE")(lang);
}

} // namespace CLD2
