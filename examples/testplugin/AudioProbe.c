/* Audio Probe: an audio effect that asks the host for its own layer's sound
   and spectrum over the span of each render call and appends what it got
   to the file named by KVTEST_AUDIO_PROBE_OUT, one record a call (all
   values little-endian int32 unless said):
     time, endTime (ms), samples answer, frames, spectrum answer,
     spectrum bytes, the frames (4 bytes each: left, right int16),
     the spectrum (as the host wrote it).
   The sound it processes passes through untouched.
   Built with KVTEST_PROBE_2D it is a 2D effect ("Audio Probe 2D") that asks
   for the sound of the 40 ms from each frame's time (a frame at 25 fps) and
   draws nothing of its own. */
#include "common/KvExample.h"
#include "kavo/KavoPlugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef KVTEST_PROBE_2D
static const tagKavoID kProbeID = {0x7e57c0deu, 0x1234, 0x4abc, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0xa0, 0x02}};
#else
static const tagKavoID kProbeID = {0x7e57c0deu, 0x1234, 0x4abc, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0xa0, 0x01}};
#endif

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
#ifdef KVTEST_PROBE_2D
  static kv_wchar name[] = u"Audio Probe 2D";
  static kv_wchar category[] = u"Tests|Audio";
  KvDescribeExample(info, KAVO_TYPE_2D_EFFECT, &kProbeID, name, category, "org.pendrel.tests.AudioProbe2D");
#else
  static kv_wchar name[] = u"Audio Probe";
  static kv_wchar category[] = u"Tests|Audio";
  KvDescribeExample(info, KAVO_TYPE_AUDIO_EFFECT, &kProbeID, name, category, "org.pendrel.tests.AudioProbe");
#endif
}

static void Put(FILE* f, int32_t v) { fwrite(&v, 4, 1, f); }

static void Probe(KavoHost* h, tagKavoAPI* api) {
  const char* path = getenv("KVTEST_AUDIO_PROBE_OUT");
  if (!path || !api->renderContext || !api->GetAudioSamples || !api->GetAudioFFT) return;
  const char* layer;
  int time, endTime, rate;
#ifdef KVTEST_PROBE_2D
  if (api->renderContextType != KAVO_CONTEXT_2D) return;
  const tagKavoRenderContext2D* rc = (const tagKavoRenderContext2D*)api->renderContext;
  layer = rc->parentID;
  time = rc->time;
  endTime = rc->time + 40;
  rate = 192000; /* room enough at any rate */
#else
  if (api->renderContextType != KAVO_CONTEXT_AUDIO) return;
  const tagKavoRenderContextAudio* rc = (const tagKavoRenderContextAudio*)api->renderContext;
  layer = rc->parentID;
  time = rc->time;
  endTime = rc->endTime;
  rate = rc->sampleRate;
#endif
  /* Room for every frame of the span and some (the last call of a job may
     process fewer frames than its span holds): the host says how many. */
  const int room = (int)((int64_t)(endTime - time) * rate / 1000) + 64;
  uint8_t* samples = calloc((size_t)room, 4);
  int frames = 0;
  const int samplesAnswer = api->GetAudioSamples(h, layer, time, endTime, samples, 4 * room, &frames);
  int kept = frames < 0 ? 0 : frames > room ? room : frames;
  int n = 1;
  while (n < kept) n *= 2;
  const int spectrumBytes = n >= 2 ? 8 * (n / 2) : 8;
  uint8_t* spectrum = calloc((size_t)spectrumBytes, 1);
  const int spectrumAnswer = api->GetAudioFFT(h, layer, time, endTime, spectrum, spectrumBytes);
  FILE* f = fopen(path, "ab");
  if (f) {
    Put(f, time);
    Put(f, endTime);
    Put(f, samplesAnswer);
    Put(f, kept);
    Put(f, spectrumAnswer);
    Put(f, spectrumBytes);
    fwrite(samples, 4, (size_t)kept, f);
    fwrite(spectrum, 1, (size_t)spectrumBytes, f);
    fclose(f);
  }
  free(spectrum);
  free(samples);
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  if (message == KAVO_MSG_RENDER) {
    Probe(h, api);
    return KAVO_NOTIFY_OK;
  }
  return KvExampleNotify(api, message);
}
