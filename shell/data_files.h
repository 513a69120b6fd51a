// The files the demo reads by bare name from the current directory; hosts
// check for them and change into the folder that holds them.
#pragma once

constexpr const char* SongFileName = "sondrel4.s3m";
constexpr const char* PictureFileName = "quimbel2.bmp";
constexpr const char* DataFileNames[] = {SongFileName, PictureFileName};
