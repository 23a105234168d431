// The audio job: a WAV file through one audio effect, the way the
// application's audio engine feeds an effect while it plays a layer.
#include "app/Commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/EffectLookup.h"
#include "app/HostContext.h"
#include "app/JobError.h"
#include "app/JobSupport.h"
#include "app/OutputIdentity.h"
#include "app/OutputFile.h"
#include "app/ParameterText.h"
#include "app/TerminalText.h"
#include "app/WavFile.h"
#include "engine/manager/PluginManager.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaAudioStream.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/plugins/AbstractPluginAudio.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/tesmer/Tesmer.h"

namespace pendrel::host {
namespace {

using kavo::platform::Utf8ToWide;
using kavo::platform::WideToUtf8;
namespace project = kavo::project;

const char* kAudioUsage =
    "usage: pendrel-host audio [--help] [--plugins DIR] [--effect NAME-OR-ID] [--in FILE]\n"
    "                          [--out FILE] [--set NAME=VALUE]...\n"
    "\n"
    "Applies an audio effect to a 16-bit PCM WAV file (mono or stereo): builds the\n"
    "smallest project (a composition whose sound layer carries the effect), lets\n"
    "the effect process the sound one timeline frame (40 ms) at a time and writes\n"
    "a WAV file of the input's format. Effects that ask for the layer's sound\n"
    "hear the input file as the audio engine decodes it.\n"
    "\n"
    "  --plugins DIR        plug-in folder (default: the example plug-ins of the build)\n"
    "  --effect NAME-OR-ID  the plug-in's name (without its keyword groups), its\n"
    "                       identifier or the name a project gives it (default: Gain)\n"
    "  --in FILE            input WAV file, 16-bit PCM, mono or stereo, at most\n"
    "                       1 GiB (default: a one-second stereo tone at 48 kHz)\n"
    "  --out FILE           output WAV file (default: pendrel-audio.wav in the\n"
    "                       current folder)\n"
    "  --set NAME=VALUE     a parameter value, as for render; repeatable.\n"
    "                       \"pendrel-host info EFFECT\" lists an effect's parameters\n"
    "  --help               show this text\n";

constexpr char kJob[] = "audio";
constexpr int kFrameRate = 25;
// Larger files would be held in memory three times over.
constexpr std::uintmax_t kMaxInputBytes = std::uintmax_t{1} << 30;

// Sets Gain as the default effect before the arguments are read, so `--effect` overrides it. The
// callback returns false for every option name. The output name is filled in afterwards, so an
// explicit `--out` wins.
EffectJobOptions ParseOptions(const Arguments& args, bool& help) {
  EffectJobOptions options;
  options.effect = "Gain";
  help = ReadEffectJobOptions(kJob, args, options, [](const std::string&, const OptionValue&) { return false; });
  if (options.out.empty()) options.out = "pendrel-audio.wav";
  return options;
}

// One second at 48 kHz: 440 Hz, the right channel at half the left's level.
WavAudio Tone() {
  WavAudio tone;
  tone.channels = 2;
  tone.sampleRate = 48000;
  tone.samples.resize(2 * 48000);
  for (int n = 0; n < 48000; ++n) {
    const double v = 8000.0 * std::sin(2.0 * M_PI * 440.0 * n / 48000.0);
    tone.samples[2 * n] = static_cast<int16_t>(std::lround(v));
    tone.samples[2 * n + 1] = static_cast<int16_t>(std::lround(v / 2.0));
  }
  return tone;
}

// Each check happens before anything is read, and each failure is a JobError with status 1: not a
// regular file, a size error or more than kMaxInputBytes, then an empty file. The whole file is
// then read into one string for ParseWav, and a parse exception is turned into a JobError that
// names the path.
WavAudio ReadInput(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status))
    throw JobError(std::string(kJob) + ": cannot read WAV file " + path + ": not a readable file", 1);
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxInputBytes)
    throw JobError(std::string(kJob) + ": WAV file " + path + " is larger than 1 GiB", 1);
  if (size == 0) throw JobError(std::string(kJob) + ": cannot read WAV file " + path + ": the file is empty", 1);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (!in || !(bytes << in.rdbuf()))
    throw JobError(std::string(kJob) + ": cannot read WAV file " + path, 1);
  try {
    return ParseWav(bytes.str());
  } catch (const std::exception& e) {
    throw JobError(std::string(kJob) + ": cannot read WAV file " + path + ": " + e.what(), 1);
  }
}

// Require is asked only for audio plug-ins. The cast and the type test are both needed: if either
// fails, the error names the kind the plug-in actually is.
std::shared_ptr<project::AbstractPluginAudio> FindEffect(LoadedPlugins& plugins, const std::string& nameOrID) {
  const std::shared_ptr<project::AbstractPlugin> found = plugins.Require(nameOrID, {project::AbstractPlugin::TypeAudio});
  auto effect = std::dynamic_pointer_cast<project::AbstractPluginAudio>(found);
  if (!effect || found->Type() != project::AbstractPlugin::TypeAudio)
    throw JobError(std::string(kJob) + ": '" + nameOrID + "' is not an audio effect (it is " +
                       WithArticle(KindName(found->Type())) + ")",
                   1);
  return effect;
}

// The first sample of timeline frame `frame`.
int64_t FrameStart(int64_t frame, int sampleRate) { return frame * sampleRate / kFrameRate; }

// The sound of a layer that plays no file: the tone the job makes itself.
class HeldSound : public tesmer::SoundSource {
 public:
  explicit HeldSound(const WavAudio& audio) : audio_(audio) {}

  // Mixes into `acc` only when the requested rate equals the held audio's rate and the audio is
  // stereo. Otherwise `acc` is left untouched, so a layer asked for sound at another rate hears
  // silence.
  void AddSound(const project::MediaAsset&, int sampleRate, int64_t from, int count, int32_t* acc) override {
    if (sampleRate == audio_.sampleRate && audio_.channels == 2)
      tesmer::AddStereoFrames(audio_.samples.data(), audio_.Frames(), from, count, acc);
  }

 private:
  // Held by value as a copy, so the job's own buffer can be processed in place without changing
  // what the audio engine plays.
  const WavAudio audio_;
};

int Run(const EffectJobOptions& options) {
  // Only checked when an input file is given; the tone has no file that could be overwritten.
  if (!options.in.empty()) RefuseOutputsOverInputs(kJob, {options.out}, {{options.in, "the input sound"}});
  HostContext context;
  // The application's audio engine, which plug-ins may ask for sound: it
  // plays the input file through FFmpeg as the application would. The
  // manager holds it weakly, so it is kept here for the whole job.
  const std::shared_ptr<tesmer::Tesmer> audioEngine =
      tesmer::Tesmer::Create(options.in.empty() ? std::make_shared<HeldSound>(Tone()) : nullptr);
  LoadedPlugins plugins(kJob, options.plugins, kavo::pendrel::PluginManager::LogAll, audioEngine);
  // For the tone, Tone() is called again: the effect works on this copy, while HeldSound keeps its
  // own.
  WavAudio audio = options.in.empty() ? Tone() : ReadInput(options.in);
  const int64_t frames = audio.Frames();
  // Rounds up so the last partial timeline frame is still processed. For example, 48000 frames at
  // 48000 Hz give (1200000 + 47999) / 48000 = 25 timeline frames, while 48001 frames give 26, the
  // last holding one sample.
  const int64_t timelineFrames = (frames * kFrameRate + audio.sampleRate - 1) / audio.sampleRate;
  // The composition length and FrameToTime take an int, so a longer sound is refused here, before
  // any project is built.
  if (timelineFrames > std::numeric_limits<int>::max())
    throw JobError(std::string(kJob) + ": the sound is too long for one composition", 1);
  // Points into `plugins`, which outlives every use below.
  kavo::pendrel::PluginManager* manager = &plugins.Manager();

  std::shared_ptr<project::AbstractPluginAudio> effect = FindEffect(plugins, options.effect);
  const std::string effectName = WideToUtf8(effect->Name());

  // The smallest project: a composition of the sound's length at its rate,
  // with one layer playing the file, which carries the effect.
  auto projectObject = std::make_shared<project::Project>(L"Audio");
  // The audio stream carries the input's rate and frame count, which the layer's media asset
  // reports.
  auto file = project::MediaAsset::Create(L"Input", nullptr,
                                          std::make_shared<project::MediaAudioStream>(audio.sampleRate, frames));
  file->SetFilePath(Utf8ToWide(options.in));
  projectObject->Assets().Add(file);
  project::AudioVideoSettings settings(640, 360, kFrameRate, static_cast<int>(timelineFrames));
  settings.SetAudioSampleRate(static_cast<project::AudioSamplingRate>(audio.sampleRate));
  auto composition = project::CompositionAsset::Create(L"Main", settings);
  projectObject->Assets().Add(composition);
  // The layer spans the whole composition, from frame 0 to timelineFrames.
  auto layer = project::AssetLayer::Create(L"Input", file, 0, static_cast<int>(timelineFrames));
  composition->AddLayer(layer);
  auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            zytl::ZyID(), effect, manager, layer->ID(),
                                                            composition->ID());
  // The render flag and both current projects are set before the `--set` values are applied and
  // before SetupInstance runs.
  instance->SetRenderInstance(true);
  manager->SetCurrentRenderProject(projectObject, false);
  manager->SetCurrentUIProject(projectObject);
  ApplySettings(kJob, *instance, effectName, options.settings);

  // The shutdown guard is created right after setup, so leaving Run by an exception from a failing
  // frame still sets the instance down.
  effect->SetupInstance(instance.get());
  InstanceShutdown shutdown{*effect, instance.get()};

  // One timeline frame at a time, in place, as the audio engine plays it.
  for (int64_t frame = 0; frame < timelineFrames; ++frame) {
    // The range is this frame's samples [first, end), with end clipped to the input's length. At
    // 44100 Hz, frame 1 covers samples 1764 to 3527.
    const int64_t first = FrameStart(frame, audio.sampleRate);
    const int64_t end = std::min(FrameStart(frame + 1, audio.sampleRate), frames);
    if (end <= first) continue;
    const int count = static_cast<int>(end - first);
    // `first` counts frames, so it is multiplied by the channel count to reach the interleaved
    // sample. The byte count passed next is count × channels × 2, because each sample is 16-bit.
    auto* samples = reinterpret_cast<unsigned char*>(audio.samples.data() + first * audio.channels);
    // Both times come from whole frame numbers at kFrameRate, matching the composition's settings.
    const int time = project::AudioVideoSettings::FrameToTime(static_cast<int>(frame), kFrameRate);
    const int endTime = project::AudioVideoSettings::FrameToTime(static_cast<int>(frame + 1), kFrameRate);
    // The effect rewrites `samples` in place. A nonzero result ends the job before any file is
    // written.
    const int result = effect->Render(instance.get(), audio.channels, audio.sampleRate, 16, samples,
                                      count * audio.channels * 2, count, time, time, endTime, first, first, 0, false);
    if (result != 0)
      throw JobError(std::string(kJob) + ": " + effectName + " failed with code " + std::to_string(result), 1);
  }
  // An error the effect reported through its instance, rather than through a return code, is
  // checked only after every frame has been processed.
  const std::string failure = ShownError(*instance);
  if (!failure.empty()) throw JobError(std::string(kJob) + ": " + effectName + " failed: " + failure, 1);

  // The whole WAV is built in memory in the input's format, then written through WriteNewFile.
  const std::string bytes = WavBytes(audio);
  WriteNewFile(kJob, options.out, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
  // When the output goes to standard output, the summary goes to standard error so it cannot mix
  // into the WAV bytes.
  std::fprintf(IsStandardOutput(options.out) ? stderr : stdout, "Processed %s (%lld frames at %d Hz, %s) through %s.\n",
              options.in.empty() ? "a one-second tone" : Printable(options.in).c_str(),
              static_cast<long long>(frames), audio.sampleRate, audio.channels == 1 ? "mono" : "stereo",
              Printable(effectName).c_str());
  ReportWritten(options.out);
  return 0;
}

}  // namespace

int AudioCommand(const Arguments& args) {
  // The help text is printed and 0 returned without loading any plug-in. Otherwise Run's status is
  // returned through GuardJob.
  return GuardJob(kJob, [&] {
    bool help = false;
    const EffectJobOptions options = ParseOptions(args, help);
    if (help) {
      std::fputs(kAudioUsage, stdout);
      return 0;
    }
    return Run(options);
  });
}

}  // namespace pendrel::host
