// Each function the speech engine uses, passed to the library's own.
#include "viewer/speech/pocketsphinx/PocketSphinxLibrary.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

namespace {

using stashwick::forwarding::forwarded;
using stashwick::PocketSphinxLibrary::kLibrary;

} // namespace

extern "C" {

// This and the functions below carry the library's own names with C linkage, so code calling them
// by those names lands here. The compiler does not compare the quoted name with the function, so
// the two must be changed together.
void ckd_free_2d(void *ptr)
{
    forwarded<&ckd_free_2d, kLibrary>("ckd_free_2d")(ptr);
}

// The header's ckd_calloc_2d macro calls this name and fills in the caller's file and line. The
// array is released with ckd_free_2d, not free().
void *__ckd_calloc_2d__(size_t d1, size_t d2, size_t elemsize, const char *caller_file, int caller_line)
{
    return forwarded<&__ckd_calloc_2d__, kLibrary>("__ckd_calloc_2d__")(d1, d2, elemsize, caller_file, caller_line);
}

cmd_ln_t *cmd_ln_parse_r(cmd_ln_t *inout_cmdln, arg_t const *defn, int32 argc, char *argv[], int32 strict)
{
    return forwarded<&cmd_ln_parse_r, kLibrary>("cmd_ln_parse_r")(inout_cmdln, defn, argc, argv, strict);
}

double cmd_ln_float_r(cmd_ln_t *cmdln, char const *name)
{
    return forwarded<&cmd_ln_float_r, kLibrary>("cmd_ln_float_r")(cmdln, name);
}

long cmd_ln_int_r(cmd_ln_t *cmdln, char const *name)
{
    return forwarded<&cmd_ln_int_r, kLibrary>("cmd_ln_int_r")(cmdln, name);
}

// Configurations are reference counted: this drops one reference, and the memory goes with the
// last.
int cmd_ln_free_r(cmd_ln_t *cmdln)
{
    return forwarded<&cmd_ln_free_r, kLibrary>("cmd_ln_free_r")(cmdln);
}

void cmn_live_set(cmn_t *cmn, mfcc_t const *vec)
{
    forwarded<&cmn_live_set, kLibrary>("cmn_live_set")(cmn, vec);
}

// A null stream turns the library's log messages off.
void err_set_logfp(FILE *stream)
{
    forwarded<&err_set_logfp, kLibrary>("err_set_logfp")(stream);
}

fe_t *fe_init_auto_r(cmd_ln_t *config)
{
    return forwarded<&fe_init_auto_r, kLibrary>("fe_init_auto_r")(config);
}

int fe_get_output_size(fe_t *fe)
{
    return forwarded<&fe_get_output_size, kLibrary>("fe_get_output_size")(fe);
}

int fe_start_utt(fe_t *fe)
{
    return forwarded<&fe_start_utt, kLibrary>("fe_start_utt")(fe);
}

// Moves the sample pointer on and lowers the sample count by what was consumed, so a caller can
// loop until none are left. With a null `buf_cep` it only tells how many frames the samples would
// give.
int fe_process_frames(fe_t *fe, int16 const **inout_spch, size_t *inout_nsamps, mfcc_t **buf_cep, int32 *inout_nframes,
                      int32 *out_frameidx)
{
    return forwarded<&fe_process_frames, kLibrary>("fe_process_frames")(fe, inout_spch, inout_nsamps, buf_cep,
                                                                        inout_nframes, out_frameidx);
}

// Samples left over at the end can still give one last frame, so `out_cepvector` needs room for
// it.
int fe_end_utt(fe_t *fe, mfcc_t *out_cepvector, int32 *out_nframes)
{
    return forwarded<&fe_end_utt, kLibrary>("fe_end_utt")(fe, out_cepvector, out_nframes);
}

int fe_free(fe_t *fe)
{
    return forwarded<&fe_free, kLibrary>("fe_free")(fe);
}

arg_t const *ps_args(void)
{
    return forwarded<&ps_args, kLibrary>("ps_args")();
}

ps_decoder_t *ps_init(cmd_ln_t *config)
{
    return forwarded<&ps_init, kLibrary>("ps_init")(config);
}

int ps_free(ps_decoder_t *ps)
{
    return forwarded<&ps_free, kLibrary>("ps_free")(ps);
}

// The configuration still belongs to the decoder, so the caller must not free it.
cmd_ln_t *ps_get_config(ps_decoder_t *ps)
{
    return forwarded<&ps_get_config, kLibrary>("ps_get_config")(ps);
}

feat_t *ps_get_feat(ps_decoder_t *ps)
{
    return forwarded<&ps_get_feat, kLibrary>("ps_get_feat")(ps);
}

int ps_start_utt(ps_decoder_t *ps)
{
    return forwarded<&ps_start_utt, kLibrary>("ps_start_utt")(ps);
}

// Needs an utterance opened by ps_start_utt. `n_samples` counts 16-bit samples, not bytes.
int ps_process_raw(ps_decoder_t *ps, int16 const *data, size_t n_samples, int no_search, int full_utt)
{
    return forwarded<&ps_process_raw, kLibrary>("ps_process_raw")(ps, data, n_samples, no_search, full_utt);
}

uint8 ps_get_in_speech(ps_decoder_t *ps)
{
    return forwarded<&ps_get_in_speech, kLibrary>("ps_get_in_speech")(ps);
}

int ps_end_utt(ps_decoder_t *ps)
{
    return forwarded<&ps_end_utt, kLibrary>("ps_end_utt")(ps);
}

ps_seg_t *ps_seg_iter(ps_decoder_t *ps)
{
    return forwarded<&ps_seg_iter, kLibrary>("ps_seg_iter")(ps);
}

// Gives null after the last segment and frees the iterator then; only a walk stopped early has to
// free it itself.
ps_seg_t *ps_seg_next(ps_seg_t *seg)
{
    return forwarded<&ps_seg_next, kLibrary>("ps_seg_next")(seg);
}

char const *ps_seg_word(ps_seg_t *seg)
{
    return forwarded<&ps_seg_word, kLibrary>("ps_seg_word")(seg);
}

// Both frame numbers are inclusive: a segment from 10 to 14 lasts 5 frames, so its end in time is
// that of frame 15's start.
void ps_seg_frames(ps_seg_t *seg, int *out_sf, int *out_ef)
{
    forwarded<&ps_seg_frames, kLibrary>("ps_seg_frames")(seg, out_sf, out_ef);
}

} // extern "C"
