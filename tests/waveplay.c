/* Plays a WAV file of 16-bit samples through waveOut, as a Windows program
   plays sound, and returns once it is played. The Windows sound test plays a
   known recording with it under Wine, to show that what Wine plays is heard,
   and how long it lasts there, before it listens to the reader. */
#include <windows.h>

#include <mmsystem.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned long read32(const unsigned char *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | (unsigned long)p[3] << 24;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: waveplay FILE.wav\n");
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (!file) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    static unsigned char wav[64 << 20];
    const size_t size = fread(wav, 1, sizeof wav, file);
    fclose(file);
    if (size < 12 || memcmp(wav, "RIFF", 4) || memcmp(wav + 8, "WAVE", 4)) {
        fprintf(stderr, "%s is not a WAV file\n", argv[1]);
        return 2;
    }

    WAVEFORMATEX format = {0};
    unsigned char *data = NULL;
    unsigned long dataSize = 0;
    for (size_t at = 12; at + 8 <= size;) {
        const unsigned long length = read32(wav + at + 4);
        const unsigned char *body = wav + at + 8;
        if (!memcmp(wav + at, "fmt ", 4) && length >= 16) {
            format.wFormatTag = body[0] | body[1] << 8;
            format.nChannels = body[2] | body[3] << 8;
            format.nSamplesPerSec = read32(body + 4);
            format.nAvgBytesPerSec = read32(body + 8);
            format.nBlockAlign = body[12] | body[13] << 8;
            format.wBitsPerSample = body[14] | body[15] << 8;
        } else if (!memcmp(wav + at, "data", 4)) {
            data = wav + at + 8;
            /* espeak-ng writing to a pipe leaves the length open. */
            dataSize = length <= size - at - 8 ? length : (unsigned long)(size - at - 8);
        }
        at += 8 + length + (length & 1);
    }
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16 || !data) {
        fprintf(stderr, "%s holds no 16-bit samples\n", argv[1]);
        return 2;
    }

    HWAVEOUT out;
    const MMRESULT opened = waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        fprintf(stderr, "waveOutOpen failed: %u\n", opened);
        return 1;
    }
    WAVEHDR header = {.lpData = (LPSTR)data, .dwBufferLength = dataSize};
    waveOutPrepareHeader(out, &header, sizeof header);
    waveOutWrite(out, &header, sizeof header);
    while (!(header.dwFlags & WHDR_DONE))
        Sleep(10);
    waveOutUnprepareHeader(out, &header, sizeof header);
    waveOutClose(out);
    printf("played %.2f s\n", dataSize / (double)format.nAvgBytesPerSec);
    return 0;
}
