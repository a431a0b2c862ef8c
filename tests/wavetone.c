/* A known sound through the system's audio: a 440 Hz tone of the seconds given
   (0.5 by default) played with waveOut, as a Windows program plays sound. The
   Windows sound test plays it under Wine to prove that what Wine plays is
   recorded before it listens to the reader. */
#include <mmsystem.h>
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    const int rate = 22050;
    const double seconds = argc > 1 ? atof(argv[1]) : 0.5;
    const DWORD frames = (DWORD)(rate * seconds);
    short *samples = malloc(frames * sizeof *samples);
    if (!samples)
        return 1;
    for (DWORD i = 0; i < frames; ++i)
        samples[i] = (short)(8000 * sin(2 * 3.14159265358979 * 440 * i / rate));

    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0};
    HWAVEOUT out;
    const MMRESULT opened = waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        printf("waveOutOpen failed: %u\n", opened);
        return 2;
    }
    WAVEHDR header = {(LPSTR)samples, frames * 2};
    waveOutPrepareHeader(out, &header, sizeof header);
    waveOutWrite(out, &header, sizeof header);
    while (!(header.dwFlags & WHDR_DONE))
        Sleep(10);
    waveOutUnprepareHeader(out, &header, sizeof header);
    waveOutClose(out);
    printf("played %.2f s\n", seconds);
    return 0;
}
