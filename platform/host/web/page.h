// What the page's script (library.js) does for the host: the canvas, the
// input queue, the sound output, waiting, and the page's messages.
#pragma once

#include <cstdint>

extern "C" {

// The screen at virtual instant `ms` changed in `rects` ({left, top,
// right, bottom} each, inside the screen); `rgba` is the whole screen in the
// canvas's byte order and stays valid until the next call; `packed` holds
// the rectangles' rows alone, one rectangle after another, so the page
// takes its copy in one piece. The page puts them at its next display frame
// once the sound it plays reaches `ms`, never while hidden.
void zf_js_present(const std::uint32_t* rgba, int width, int height, const std::int32_t* rects,
                   int count, double ms, const std::uint32_t* packed);
// Sleeps up to `ms` milliseconds, or less when input or a control arrives;
// the browser runs meanwhile.
void zf_js_wait(double ms);
// The next input event into `event` ({kind, x, y, down} with kind 1 pointer
// move, 2 left button, 3 key) and a key's name into `key` (see
// host::keyFromName); 0 when none is waiting (always while paused).
int zf_js_next_input(std::int32_t* event, char* key, int keySize);
// The next control into `control` ({kind, value}: 1 seek to value ms, 2 on
// to the next scene); 0 when none is waiting.
int zf_js_next_control(double* control);

// The virtual instant the viewer hears (or, without sound, sees) now; the
// run stands at `runMs`, and without sound the clock waits for it there.
double zf_js_heard_ms(double runMs);
// How far ahead of that the run may go: enough that the sound never runs
// out, more while the page is hidden and woken only once a second.
double zf_js_lead_ms();
// 1 while the viewer has paused.
int zf_js_paused();
// `frames` interleaved stereo frames of the run's sound track from frame
// `first` on; after the frames before, except after a seek.
void zf_js_sound(const std::int16_t* samples, int frames, double first, int rate);

// A seek has begun: what the page queued is stale.
void zf_js_seeking();
// The run stands at the moment `ms`; the pictures and sound from it follow.
void zf_js_seeked(double ms);
// Whether the page wants a checkpoint of the module at `ms`.
int zf_js_want_checkpoint(double ms);
// Sleeps while the page copies the module's memory; 0 on waking from that,
// 1 when a restore of this checkpoint woke it instead (zf_js_restore).
int zf_js_checkpoint(double ms);
// The moment of the latest checkpoint at or before `ms` that holds the
// recording as it stands; -1 for none.
double zf_js_checkpoint_before(double ms);
// How far the look-ahead (a run of the same module in a worker, with the
// recording as it stands) has come; -1 when none is running.
double zf_js_look_ahead_ms();
// Restores the latest checkpoint at or before `ms`: the call does not come
// back, the program goes on from that checkpoint's zf_js_checkpoint.
void zf_js_restore(double ms);
// The moment the last restore was for.
double zf_js_seek_target();
// The page's recording: one event's line added at `ms`; events after `ms`
// dropped (all for ms < 0); its text's size and a copy of it.
void zf_js_record(double ms, const char* line);
void zf_js_record_cut(double ms);
int zf_js_recording_size();
void zf_js_recording_copy(char* out, int size);
// What lies after `ms` belongs to another run: its checkpoints and scene
// marks are dropped.
void zf_js_forget_after(double ms);
// Scene `index` came into force at `ms`.
void zf_js_scene(int index, double ms);

// The page opens paused at `ms` (a link's moment), or plays from the start
// for -1.
void zf_js_opening(double ms);
// The live run ended with `code`.
void zf_js_ended(int code);
// A line for the viewer; the page goes on.
void zf_js_notice(const char* message);
// A capture ended: its trace and screenshot are files of the page's file
// system (the screenshot's path empty when none was taken).
void zf_js_capture_done(const char* tracePath, const char* screenPath, int code, double virtualMs,
                        double wallMs);
void zf_js_capture_progress(double virtualMs, double endMs);
// A message instead of the demo.
void zf_js_fail(const char* message);
}
