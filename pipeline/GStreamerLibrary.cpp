// The GStreamer functions the program calls, each passing the call to the library's own.
#include "pipeline/GStreamerLibrary.h"

#include <gst/gst.h>

namespace {

using stashwick::forwarding::forwarded;
using stashwick::GStreamerLibrary::kLibrary;

} // namespace

extern "C" {

// Reports failure through its result and `error`, where gst_init would end the process.
gboolean gst_init_check(int *argc, char **argv[], GError **error)
{
    return forwarded<&gst_init_check, kLibrary>("gst_init_check")(argc, argv, error);
}

GstCaps *gst_caps_from_string(const gchar *string)
{
    return forwarded<&gst_caps_from_string, kLibrary>("gst_caps_from_string")(string);
}

// gst_caps_unref is an inline wrapper around this function, so caps from gst_caps_from_string are
// released through here.
void gst_mini_object_unref(GstMiniObject *mini_object)
{
    forwarded<&gst_mini_object_unref, kLibrary>("gst_mini_object_unref")(mini_object);
}

GList *gst_element_factory_list_get_elements(GstElementFactoryListType type, GstRank minrank)
{
    return forwarded<&gst_element_factory_list_get_elements, kLibrary>("gst_element_factory_list_get_elements")(
        type, minrank);
}

// Returns a new list with its own references and leaves the input list as it was, so both need
// gst_plugin_feature_list_free.
GList *gst_element_factory_list_filter(GList *list, const GstCaps *caps, GstPadDirection direction, gboolean subsetonly)
{
    return forwarded<&gst_element_factory_list_filter, kLibrary>("gst_element_factory_list_filter")(
        list, caps, direction, subsetonly);
}

// Drops the reference on each feature as well as the list; g_list_free alone would leak the
// factories.
void gst_plugin_feature_list_free(GList *list)
{
    forwarded<&gst_plugin_feature_list_free, kLibrary>("gst_plugin_feature_list_free")(list);
}

} // extern "C"
