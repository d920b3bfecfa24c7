/* A camera for the tests: a GStreamer device provider listing one video source ("Plant virtual camera",
 * YUY2 1280x720) whose element is a bin made from a pipeline text. Qt's camera support lists it among
 * the cameras and opens it as it would a real one. Loaded through GST_PLUGIN_PATH by the camera tests only.
 *
 * The pipeline is read when the camera opens: PLANT_VIRTUAL_CAMERA_PIPELINE, or else a PNG image
 * (PLANT_VIRTUAL_CAMERA_IMAGE) shown as a live picture, read again every frame so that a test can change
 * what the camera sees by replacing the file. */

#include <gst/gst.h>

#include <stdlib.h>

#define PLANT_TYPE_VIRTUAL_CAMERA_DEVICE (plant_virtual_camera_device_get_type())
G_DECLARE_FINAL_TYPE(PlantVirtualCameraDevice, plant_virtual_camera_device, PLANT, VIRTUAL_CAMERA_DEVICE, GstDevice)
struct _PlantVirtualCameraDevice {
    GstDevice parent;
};
G_DEFINE_TYPE(PlantVirtualCameraDevice, plant_virtual_camera_device, GST_TYPE_DEVICE)

#define PLANT_TYPE_VIRTUAL_CAMERA_PROVIDER (plant_virtual_camera_provider_get_type())
G_DECLARE_FINAL_TYPE(PlantVirtualCameraProvider, plant_virtual_camera_provider, PLANT, VIRTUAL_CAMERA_PROVIDER,
                     GstDeviceProvider)
struct _PlantVirtualCameraProvider {
    GstDeviceProvider parent;
};
G_DEFINE_TYPE(PlantVirtualCameraProvider, plant_virtual_camera_provider, GST_TYPE_DEVICE_PROVIDER)

/* What the camera offers: raw YUY2, NV12 and RGB (BGRx) and JPEG, 1280x720 at 10 frames a second. The
 * picture pipeline leaves the raw format open, so it delivers whichever raw format Qt asks for. */
static const char kCaps[] = "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1; "
                            "video/x-raw,format=NV12,width=1280,height=720,framerate=10/1; "
                            "video/x-raw,format=BGRx,width=1280,height=720,framerate=10/1; "
                            "image/jpeg,width=1280,height=720,framerate=10/1";
static const char kRawCaps[] = "video/x-raw,width=1280,height=720,framerate=10/1";

/* A camera stamps its frames with the time they are taken. The picture pipeline is no live source: its
 * frames are stamped from 0 whenever it starts, while the capture pipeline it joins has been running since
 * its first camera, so every frame after the first would reach the video sink seconds late, be dropped
 * and, through QoS, make the decoder discard frames until its stamps catch up with the clock (several
 * seconds once the capture pipeline is a minute old, longer on a busy machine: the camera would seem to
 * send nothing). The first frame moves the pipeline's stamps to the running time it is pushed at. */
static GstPadProbeReturn plant_virtual_camera_first_frame(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    (void)data;
    GstElement *bin = gst_pad_get_parent_element(pad);
    GstClock *clock = bin ? gst_element_get_clock(bin) : NULL;
    if (!clock) {
        if (bin)
            gst_object_unref(bin);
        return GST_PAD_PROBE_OK; /* not yet in a running pipeline: the next frame */
    }
    const GstClockTime now = gst_clock_get_time(clock);
    const GstClockTime base = gst_element_get_base_time(bin);
    gst_object_unref(clock);
    gst_object_unref(bin);
    GstClockTime stamp = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    GstEvent *segment_event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (segment_event) {
        const GstSegment *segment = NULL;
        gst_event_parse_segment(segment_event, &segment);
        stamp = gst_segment_to_running_time(segment, GST_FORMAT_TIME, stamp);
        gst_event_unref(segment_event);
    }
    if (GST_CLOCK_TIME_IS_VALID(stamp) && now > base)
        gst_pad_set_offset(pad, (gint64)(now - base) - (gint64)stamp);
    return GST_PAD_PROBE_REMOVE;
}

static GstElement *plant_virtual_camera_create_element(GstDevice *device, const gchar *name)
{
    (void)device;
    gchar *text = NULL;
    gboolean live_stamps = FALSE;
    const char *pipeline = g_getenv("PLANT_VIRTUAL_CAMERA_PIPELINE");
    if (pipeline && *pipeline) {
        text = g_strdup(pipeline);
    } else {
        const char *image = g_getenv("PLANT_VIRTUAL_CAMERA_IMAGE");
        if (!image || !*image)
            return NULL;
        /* Paced by the video sink (no leaky queue): the picture is read and converted ten times a second. */
        text = g_strdup_printf("multifilesrc location=\"%s\" loop=true caps=image/png,framerate=10/1 ! pngdec ! "
                               "videoconvert ! videoscale ! videorate ! capsfilter caps=\"%s\"",
                               image, kRawCaps);
        live_stamps = TRUE;
    }
    GError *error = NULL;
    GstElement *bin = gst_parse_bin_from_description(text, TRUE, &error);
    if (!bin) {
        g_warning("virtual camera: %s: %s", text, error ? error->message : "?");
        g_clear_error(&error);
        g_free(text);
        return NULL;
    }
    g_free(text);
    if (name)
        gst_object_set_name(GST_OBJECT(bin), name);
    if (live_stamps) {
        GstPad *src = gst_element_get_static_pad(bin, "src");
        if (src) {
            gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, plant_virtual_camera_first_frame, NULL, NULL);
            gst_object_unref(src);
        }
    }
    return bin;
}

static void plant_virtual_camera_device_class_init(PlantVirtualCameraDeviceClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = plant_virtual_camera_create_element;
}

static void plant_virtual_camera_device_init(PlantVirtualCameraDevice *self)
{
    (void)self;
}

static GList *plant_virtual_camera_probe(GstDeviceProvider *provider)
{
    (void)provider;
    GstCaps *caps = gst_caps_from_string(kCaps);
    GstStructure *props = gst_structure_new("properties", "device.path", G_TYPE_STRING, "plant-virtual-camera",
                                            NULL);
    GstDevice *device = g_object_new(PLANT_TYPE_VIRTUAL_CAMERA_DEVICE, "display-name", "Plant virtual camera",
                                     "device-class", "Video/Source", "caps", caps, "properties", props, NULL);
    gst_caps_unref(caps);
    gst_structure_free(props);
    return g_list_append(NULL, device);
}

static void plant_virtual_camera_provider_class_init(PlantVirtualCameraProviderClass *klass)
{
    GstDeviceProviderClass *dc = GST_DEVICE_PROVIDER_CLASS(klass);
    dc->probe = plant_virtual_camera_probe;
    gst_device_provider_class_set_static_metadata(dc, "Plant virtual camera", "Video/Source",
                                                  "One camera showing a picture, for tests", "plant terminal");
}

static void plant_virtual_camera_provider_init(PlantVirtualCameraProvider *self)
{
    (void)self;
}

static gboolean plugin_init(GstPlugin *plugin)
{
    return gst_device_provider_register(plugin, "plantvirtualcamera", GST_RANK_PRIMARY,
                                        PLANT_TYPE_VIRTUAL_CAMERA_PROVIDER);
}

#define PACKAGE "plant-terminal-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, plantvirtualcamera, "A camera for the tests", plugin_init,
                  "1.0", "unknown", PACKAGE, "https://localhost/")
