// What the page's script (library.js) does for the host: the canvas, the
// input queue, the sound output, waiting, and the page's messages.
#pragma once

#include <cstdint>

extern "C" {

// The screen changed in `rects` ({left, top, right, bottom} each, inside
// the screen); `rgba` is the whole screen in the canvas's byte order and
// stays valid until the next call. The page puts it at its next display
// frame, never while hidden.
void zf_js_present(const std::uint32_t* rgba, int width, int height, const std::int32_t* rects,
                   int count);
// Sleeps up to `ms` milliseconds, or less when input arrives; the browser
// runs meanwhile.
void zf_js_wait(double ms);
// The next input event into `event` ({kind, x, y, down} with kind 1 pointer
// move, 2 left button, 3 key) and a key's name into `key` (see
// host::keyFromName); 0 when none is waiting.
int zf_js_next_input(std::int32_t* event, char* key, int keySize);

// The sound output, once a gesture on the page allowed one (or the page
// plays on silently): 0 before. Starts it at `rate` if it has not started.
int zf_js_audio_open(int rate);
// Seconds of sound scheduled ahead of what the output plays now.
double zf_js_audio_ahead();
// 1 while the page is hidden: the browser then wakes it only about once a
// second.
int zf_js_page_hidden();
// Schedules `frames` interleaved stereo frames after the ones before;
// returns the output's second at which they start.
double zf_js_audio_play(const std::int16_t* samples, int frames, int rate);
// The output's clock as heard now: {output second, wall ms}.
void zf_js_audio_time(double* out);

// The live run ended with `code`, having delivered `rows` row callbacks, the
// latest `latestMs` after its row was heard.
void zf_js_ended(int code, double rows, double latestMs);
// A capture ended: its trace and screenshot are files of the page's file
// system (the screenshot's path empty when none was taken).
void zf_js_capture_done(const char* tracePath, const char* screenPath, int code, double virtualMs,
                        double wallMs);
void zf_js_capture_progress(double virtualMs, double endMs);
// A message instead of the demo.
void zf_js_fail(const char* message);
}
