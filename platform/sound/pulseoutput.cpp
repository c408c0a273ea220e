/*
 * Plays a sound held in memory on a PulseAudio server, reaching libpulse through a table of
 * pointers filled at run time. Connect starts a threaded main loop, waits for the server and tries
 * out a stream; SetSound then stores the format and samples, and Play starts a stream, connecting
 * again first if need be. From there callbacks on the loop's thread take over: Writable feeds the
 * samples and Drained ends the stream. Both threads share one State, guarded by the loop's lock.
 */
#include "platform/sound/pulseoutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

#include "platform/sound/runtimelibrary.h"

namespace platform {
namespace {

// libpulse's functions, looked up when first needed.
struct PulseApi {
  std::string loadError;  // empty once every function is found
  decltype(&pa_threaded_mainloop_new) MainloopNew = nullptr;
  decltype(&pa_threaded_mainloop_free) MainloopFree = nullptr;
  decltype(&pa_threaded_mainloop_start) MainloopStart = nullptr;
  decltype(&pa_threaded_mainloop_stop) MainloopStop = nullptr;
  decltype(&pa_threaded_mainloop_lock) Lock = nullptr;
  decltype(&pa_threaded_mainloop_unlock) Unlock = nullptr;
  decltype(&pa_threaded_mainloop_wait) Wait = nullptr;
  decltype(&pa_threaded_mainloop_signal) Signal = nullptr;
  decltype(&pa_threaded_mainloop_get_api) MainloopApi = nullptr;
  decltype(&pa_context_new) ContextNew = nullptr;
  decltype(&pa_context_unref) ContextUnref = nullptr;
  decltype(&pa_context_connect) ContextConnect = nullptr;
  decltype(&pa_context_disconnect) ContextDisconnect = nullptr;
  decltype(&pa_context_get_state) ContextState = nullptr;
  decltype(&pa_context_set_state_callback) ContextStateCallback = nullptr;
  decltype(&pa_context_errno) ContextErrno = nullptr;
  decltype(&pa_stream_new_with_proplist) StreamNew = nullptr;
  decltype(&pa_stream_unref) StreamUnref = nullptr;
  decltype(&pa_stream_connect_playback) StreamConnect = nullptr;
  decltype(&pa_stream_disconnect) StreamDisconnect = nullptr;
  decltype(&pa_stream_get_state) StreamState = nullptr;
  decltype(&pa_stream_set_state_callback) StreamStateCallback = nullptr;
  decltype(&pa_stream_set_write_callback) StreamWriteCallback = nullptr;
  decltype(&pa_stream_write) StreamWrite = nullptr;
  decltype(&pa_stream_drain) StreamDrain = nullptr;
  decltype(&pa_operation_unref) OperationUnref = nullptr;
  decltype(&pa_strerror) StrError = nullptr;
  decltype(&pa_channel_map_init_extend) ChannelMap = nullptr;
  decltype(&pa_proplist_new) ProplistNew = nullptr;
  decltype(&pa_proplist_sets) ProplistSets = nullptr;
  decltype(&pa_proplist_free) ProplistFree = nullptr;
  decltype(&pa_usec_to_bytes) UsecToBytes = nullptr;

  PulseApi() {
    RuntimeLibrary lib("libpulse.so.0");
    lib.Bind(MainloopNew, "pa_threaded_mainloop_new");
    lib.Bind(MainloopFree, "pa_threaded_mainloop_free");
    lib.Bind(MainloopStart, "pa_threaded_mainloop_start");
    lib.Bind(MainloopStop, "pa_threaded_mainloop_stop");
    lib.Bind(Lock, "pa_threaded_mainloop_lock");
    lib.Bind(Unlock, "pa_threaded_mainloop_unlock");
    lib.Bind(Wait, "pa_threaded_mainloop_wait");
    lib.Bind(Signal, "pa_threaded_mainloop_signal");
    lib.Bind(MainloopApi, "pa_threaded_mainloop_get_api");
    lib.Bind(ContextNew, "pa_context_new");
    lib.Bind(ContextUnref, "pa_context_unref");
    lib.Bind(ContextConnect, "pa_context_connect");
    lib.Bind(ContextDisconnect, "pa_context_disconnect");
    lib.Bind(ContextState, "pa_context_get_state");
    lib.Bind(ContextStateCallback, "pa_context_set_state_callback");
    lib.Bind(ContextErrno, "pa_context_errno");
    lib.Bind(StreamNew, "pa_stream_new_with_proplist");
    lib.Bind(StreamUnref, "pa_stream_unref");
    lib.Bind(StreamConnect, "pa_stream_connect_playback");
    lib.Bind(StreamDisconnect, "pa_stream_disconnect");
    lib.Bind(StreamState, "pa_stream_get_state");
    lib.Bind(StreamStateCallback, "pa_stream_set_state_callback");
    lib.Bind(StreamWriteCallback, "pa_stream_set_write_callback");
    lib.Bind(StreamWrite, "pa_stream_write");
    lib.Bind(StreamDrain, "pa_stream_drain");
    lib.Bind(OperationUnref, "pa_operation_unref");
    lib.Bind(StrError, "pa_strerror");
    lib.Bind(ChannelMap, "pa_channel_map_init_extend");
    lib.Bind(ProplistNew, "pa_proplist_new");
    lib.Bind(ProplistSets, "pa_proplist_sets");
    lib.Bind(ProplistFree, "pa_proplist_free");
    lib.Bind(UsecToBytes, "pa_usec_to_bytes");
    // Holds why the library did not open, or the first function missing. Connect looks at it
    // before it calls through any pointer, so the code working on a State can take the pointers as
    // set.
    loadError = lib.Error();
  }
};

const PulseApi& Pa() {
  return LoadedOnce<PulseApi>();
}

pa_sample_format_t SampleFormat(PcmFormat::Sample sample) {
  switch (sample) {
    case PcmFormat::Sample::U8:
      return PA_SAMPLE_U8;
    case PcmFormat::Sample::S16LE:
      return PA_SAMPLE_S16LE;
    case PcmFormat::Sample::S16BE:
      return PA_SAMPLE_S16BE;
    case PcmFormat::Sample::S32LE:
      return PA_SAMPLE_S32LE;
    case PcmFormat::Sample::S32BE:
      return PA_SAMPLE_S32BE;
    case PcmFormat::Sample::F32LE:
      return PA_SAMPLE_FLOAT32LE;
    case PcmFormat::Sample::F32BE:
      return PA_SAMPLE_FLOAT32BE;
  }
  return PA_SAMPLE_INVALID;
}

// The server's buffer for a playing sound: small, so that the sound starts soon after Play.
constexpr pa_usec_t kBufferUsec = 30000;

}  // namespace

// Everything below runs with the main loop's lock held: on its own thread in the callbacks,
// and on the caller's in Connect, Play and the destructor.
struct PulseOutput::State {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;  // the sound playing, if any
  pa_sample_spec sampleFormat{};
  pa_channel_map map{};
  pa_buffer_attr attr{};
  std::string name;
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  std::size_t written = 0;  // of data, to the playing stream
  bool draining = false;    // all of it is written
  bool playDue = false;     // a Play waits for the connection

  // Stopping waits for the loop's thread to end, so the lock must not be held here. The stream
  // goes before the context it belongs to, and the loop last.
  ~State() {
    if (loop == nullptr) return;
    Pa().MainloopStop(loop);  // nothing runs on its thread from here on
    if (stream != nullptr) EndStream();
    DropContext();
    Pa().MainloopFree(loop);
  }

  // The context's last error as text; when that is PA_OK, `what` stands in, as in "PulseAudio:
  // Could not connect".
  std::string Failure(const char* what) const {
    const int code = context != nullptr ? Pa().ContextErrno(context) : PA_ERR_UNKNOWN;
    const char* text = Pa().StrError(code);
    return std::string("PulseAudio: ") + (code != PA_OK && text != nullptr ? text : what);
  }

  bool SetFormat(const PcmFormat& format) {
    constexpr int kMaxChannels = PA_CHANNELS_MAX;
    constexpr int kMaxRate = PA_RATE_MAX;
    // Checked before the casts below: 257 channels would become 1 in a uint8_t.
    if (format.channels < 1 || format.channels > kMaxChannels || format.rate < 1 ||
        format.rate > kMaxRate)
      return false;
    sampleFormat.format = SampleFormat(format.sample);
    sampleFormat.channels = static_cast<std::uint8_t>(format.channels);
    sampleFormat.rate = static_cast<std::uint32_t>(format.rate);
    if (Pa().ChannelMap(&map, sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX) == nullptr)
      return false;
    // The fields set to -1 are left to the server. tlength is kBufferUsec in bytes of this format:
    // at 44100 Hz, mono, 16 bits, 30 ms are 1323 frames or 2646 bytes.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(Pa().UsecToBytes(kBufferUsec, &sampleFormat));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    return true;
  }

  pa_stream* NewStream() {
    pa_proplist* properties = Pa().ProplistNew();
    Pa().ProplistSets(properties, PA_PROP_MEDIA_ROLE, "event");
    pa_stream* s = Pa().StreamNew(context, name.c_str(), &sampleFormat, &map, properties);
    Pa().ProplistFree(properties);
    if (s != nullptr) Pa().StreamStateCallback(s, StreamChanged, this);
    return s;
  }

  void StartStream() {
    stream = NewStream();
    if (stream == nullptr) return;
    written = 0;
    draining = false;
    Pa().StreamWriteCallback(stream, Writable, this);
    // A null device means the server's default sink. With PA_STREAM_ADJUST_LATENCY, tlength is
    // meant to cover the sink's own buffer too, not just the stream's.
    if (Pa().StreamConnect(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
      EndStream();
  }

  // Needs a stream. The member is emptied first, so that Play can start another. The callbacks are
  // removed before the disconnect, or the state change it causes would come back into
  // StreamChanged.
  void EndStream() {
    pa_stream* s = std::exchange(stream, nullptr);
    Pa().StreamStateCallback(s, nullptr, nullptr);
    Pa().StreamWriteCallback(s, nullptr, nullptr);
    if (Pa().StreamState(s) == PA_STREAM_READY || Pa().StreamState(s) == PA_STREAM_CREATING)
      Pa().StreamDisconnect(s);
    Pa().StreamUnref(s);
  }

  // The callback goes first, or the disconnect would call ContextChanged with a state that clears
  // playDue.
  void DropContext() {
    if (context == nullptr) return;
    Pa().ContextStateCallback(context, nullptr, nullptr);
    Pa().ContextDisconnect(context);
    Pa().ContextUnref(context);
    context = nullptr;
  }

  // A new connection, made in the background; false when it cannot even be tried.
  bool StartConnecting() {
    DropContext();
    context = Pa().ContextNew(Pa().MainloopApi(loop), nullptr);
    if (context == nullptr) return false;
    Pa().ContextStateCallback(context, ContextChanged, this);
    return Pa().ContextConnect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0;
  }

  // Each change wakes the wait in Connect. Later, READY starts a play that was waiting, and the
  // exchange makes sure it starts once; a failed connection drops that play, and the next Play
  // connects anew.
  static void ContextChanged(pa_context* c, void* userdata) {
    auto* s = static_cast<State*>(userdata);
    const pa_context_state_t state = Pa().ContextState(c);
    if (state == PA_CONTEXT_READY && std::exchange(s->playDue, false)) s->StartStream();
    if (!PA_CONTEXT_IS_GOOD(state)) s->playDue = false;
    Pa().Signal(s->loop, 0);
  }

  // The probe in Connect is not in s->stream while it is waited for, so for it this only signals.
  // A playing stream that fails is ended here, which lets the next Play start.
  static void StreamChanged(pa_stream* stream, void* userdata) {
    auto* s = static_cast<State*>(userdata);
    if (stream == s->stream && !PA_STREAM_IS_GOOD(Pa().StreamState(stream))) s->EndStream();
    Pa().Signal(s->loop, 0);
  }

  // `bytes` is what the server can take now. With 6000 bytes of data and 2646 asked for each time,
  // the writes are 2646, 2646 and 708; the last sets draining, and later requests are turned away.
  static void Writable(pa_stream* stream, std::size_t bytes, void* userdata) {
    auto* s = static_cast<State*>(userdata);
    if (stream != s->stream || s->draining) return;
    const std::size_t n = std::min(bytes, s->length - s->written);
    // Without a function to free it, the data is copied.
    if (n > 0 &&
        Pa().StreamWrite(stream, s->data + s->written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      s->EndStream();
      return;
    }
    s->written += n;
    if (s->written < s->length) return;
    s->draining = true;
    // Unref gives up only our handle: the drain goes on and Drained is still called. Without a
    // drain the stream must end here, or it would block later plays.
    if (pa_operation* o = Pa().StreamDrain(stream, Drained, s))
      Pa().OperationUnref(o);
    else
      s->EndStream();
  }

  static void Drained(pa_stream* stream, int /*success*/, void* userdata) {
    auto* s = static_cast<State*>(userdata);
    if (stream == s->stream) s->EndStream();
  }
};

PulseOutput::PulseOutput(std::unique_ptr<State> state) : s_(std::move(state)) {}

PulseOutput::~PulseOutput() = default;

std::unique_ptr<PulseOutput> PulseOutput::Connect(const std::string& name, std::string& why) {
  if (!Pa().loadError.empty()) {
    why = Pa().loadError;
    return nullptr;
  }
  auto s = std::make_unique<State>();
  s->name = name;
  // The stream that shows a sound can be played has a format every server takes.
  constexpr PcmFormat kProbe{PcmFormat::Sample::S16LE, 1, 44100};
  s->SetFormat(kProbe);
  s->loop = Pa().MainloopNew();
  if (s->loop == nullptr || Pa().MainloopStart(s->loop) < 0) {
    if (s->loop != nullptr) Pa().MainloopFree(s->loop);
    // Left null for State's destructor, which would otherwise stop and free the loop a second
    // time.
    s->loop = nullptr;
    why = "PulseAudio: no main loop";
    return nullptr;
  }
  Pa().Lock(s->loop);
  bool ready = s->StartConnecting();
  // Wait gives up the lock while it sleeps, so that the callbacks can run. Any Signal may end it,
  // hence the state is read afresh each time; a refused connection leaves with ready false.
  while (ready) {
    const pa_context_state_t state = Pa().ContextState(s->context);
    if (state == PA_CONTEXT_READY) break;
    ready = PA_CONTEXT_IS_GOOD(state);
    if (ready) Pa().Wait(s->loop);
  }
  if (!ready) {
    why = s->Failure("Could not connect");
  } else if (pa_stream* probe = s->NewStream()) {
    // A stream that never plays shows that one can be made: a server without a sink to play
    // on is told at once, not when the sound is due.
    ready =
        Pa().StreamConnect(probe, nullptr, &s->attr, PA_STREAM_START_CORKED, nullptr, nullptr) >= 0;
    while (ready && Pa().StreamState(probe) != PA_STREAM_READY) {
      ready = PA_STREAM_IS_GOOD(Pa().StreamState(probe));
      if (ready) Pa().Wait(s->loop);
    }
    // Read before the stream is ended, while the context's last error is still this failure's.
    if (!ready) why = s->Failure("Could not make a stream");
    // EndStream works on the member, so the probe is put there, whether it succeeded or not.
    std::swap(s->stream, probe);
    s->EndStream();
  } else {
    ready = false;
    why = s->Failure("Could not make a stream");
  }
  // Must come before the returns: on failure s is destroyed, and its destructor waits for a thread
  // that may need the lock.
  Pa().Unlock(s->loop);
  if (!ready) return nullptr;
  return std::unique_ptr<PulseOutput>(new PulseOutput(std::move(s)));
}

// Replaces the probe's format set by Connect. The lock keeps Writable from seeing data and length
// out of step.
bool PulseOutput::SetSound(const PcmFormat& format, const std::uint8_t* data, std::size_t length) {
  State& s = *s_;
  Pa().Lock(s.loop);
  const bool playable = s.SetFormat(format);
  s.data = playable ? data : nullptr;
  s.length = playable ? length : 0;
  Pa().Unlock(s.loop);
  return playable;
}

void PulseOutput::Play() {
  State& s = *s_;
  Pa().Lock(s.loop);
  // Nothing happens while a sound plays or a play already waits: three quick calls during a
  // reconnect give one sound.
  if (s.data != nullptr && s.stream == nullptr && !s.playDue) {
    const pa_context_state_t state =
        s.context != nullptr ? Pa().ContextState(s.context) : PA_CONTEXT_FAILED;
    // A connection still being made only notes the play; a failed one is replaced first. The lock
    // keeps the loop's thread from reporting READY before playDue is set. If no connection can be
    // tried, playDue stays false.
    if (state == PA_CONTEXT_READY)
      s.StartStream();
    else if (PA_CONTEXT_IS_GOOD(state) || s.StartConnecting())
      s.playDue = true;  // played once connected
  }
  Pa().Unlock(s.loop);
}

}  // namespace platform
