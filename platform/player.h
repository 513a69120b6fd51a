// The module-player API the demo is written against: seven calls and a row
// callback, implemented by player/ on libopenmpt.
#pragma once

struct FMUSIC_MODULE;

// Called by the player every `rowstep` rows while a song plays, possibly on
// the audio thread. `param` carries the row number within its pattern.
typedef void (*FMUSIC_CALLBACK)(FMUSIC_MODULE* mod, unsigned char param);

float FSOUND_GetVersion();
int FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
FMUSIC_MODULE* FMUSIC_LoadSong(const char* name);
int FMUSIC_PlaySong(FMUSIC_MODULE* mod);
int FMUSIC_SetRowCallback(FMUSIC_MODULE* mod, FMUSIC_CALLBACK callback, int rowstep);
int FMUSIC_FreeSong(FMUSIC_MODULE* mod);
void FSOUND_Close();
