#pragma once
// MAudioBufferSpectrumBitmapGenerator: the spectrogram of an audio buffer's first channel as
// a picture. Each pixel line along the time axis is one windowed FFT centred on its sample,
// turned into 1024 levels on the logarithmic axis from 20 Hz to 20 kHz, mapped from the
// level range (m_MinDb .. m_MaxDb) onto 0 .. 1 and coloured through the five-colour map.
// Time runs along x (horizontal), or along y from the bottom row upward (vertical); low
// frequencies lie at the bottom (horizontal) or at the left (vertical).
//
// The lines are spread over tasks of the runtime's thread pool, one per processor but one;
// the caller waits for all of them. The tasks stay with the generator and keep their
// transform, window, scale and scratch memory, so a second picture of a buffer of the same
// rate allocates nothing. The FFT size follows the buffer's rate: about 85 ms of samples
// (4096 points at 48 kHz), a power of two, 16 to 65536 points whatever the rate claims.
//
// Threads: GenerateBitmap on one thread at a time (the GUI's); its tasks run on pool
// threads meanwhile, each reading the buffer and the generator and writing only its own
// pixel lines. Nobody may change the buffer, the bitmap or the fields during a call.
#include <memory>
#include <vector>

#include "dsp/MFFT.h"
#include "dsp/MLogScaleConvertor.h"
#include "dsp/MSignalWindow.h"
#include "dsp/MValueToColor.h"
#include "kernel/MThreadPool.h"

class MAudioBuffer;
class MBitmap;

class MAudioBufferSpectrumBitmapGenerator {
 public:
  // One task's share: pixel lines [m_FirstLine, m_EndLine) of the current picture.
  class MProcessingTask : public MThreadPool::Task {
   public:
    explicit MProcessingTask(MAudioBufferSpectrumBitmapGenerator& generator) : m_Generator(&generator) {}
    // [worker-thread] Computes the task's lines. Throws MException "Out of memory." when
    // its scratch block cannot grow (the pool records it; the lines stay as they were).
    void ProcessTask() override;

    MAudioBufferSpectrumBitmapGenerator* m_Generator;  // borrowed: the owner
    MAudioBuffer* m_Buffer = nullptr;                  // borrowed for the current picture
    MBitmap* m_Bitmap = nullptr;                       // borrowed for the current picture
    int m_FirstLine = 0;
    int m_EndLine = 0;  // exclusive; equal to the first when the task has no share

   private:
    MFFT<float> m_FFT;
    MSignalWindow<float> m_Window;
    std::vector<float> m_Scratch;  // working memory of transforms too large for the stack
    MLogScaleConvertor<float> m_Convertor;
  };

  // Vertical off, the whole buffer, the whole frequency axis, -140 .. 0 dB and the colour
  // map from transparent black over dark blue, orange and amber to white; no tasks yet.
  MAudioBufferSpectrumBitmapGenerator();
  ~MAudioBufferSpectrumBitmapGenerator();
  MAudioBufferSpectrumBitmapGenerator(const MAudioBufferSpectrumBitmapGenerator&) = delete;
  MAudioBufferSpectrumBitmapGenerator& operator=(const MAudioBufferSpectrumBitmapGenerator&) = delete;

  // [main-thread] Overwrites every pixel of bitmap with the spectrogram of buffer's channel
  // 0 over samples m_FirstSample .. m_LastSample; returns when the picture is complete. A
  // buffer without samples gives transparent black. The first call starts the thread pool
  // when nobody has and makes the tasks. Throws MException "Bitmap is not initialized." for
  // a bitmap of no width or height.
  void GenerateBitmap(MAudioBuffer& buffer, MBitmap& bitmap);
  // [main-thread] Replaces the tasks by count of them (at least 1); a picture then uses
  // min(count, time lines) of them.
  void SetTaskCount(int count);
  int GetTaskCount() const { return static_cast<int>(m_Tasks.size()); }
  MProcessingTask& GetTask(int index) { return *m_Tasks[static_cast<size_t>(index)]; }
  // The FFT size for a sample rate: s = round(0.0853333 x rate) held to 16 .. 65536, then the
  // nearer of the power of two at or above s and its half.
  static int GetFFTSize(double sampleRate);

  char m_Vertical = 0;
  int m_FirstSample = 0;
  int m_LastSample = 2147483647;  // the owner sets both to the visible range
  double m_FrequencyStart = 0;    // fractions of the logarithmic 20 Hz .. 20 kHz axis
  double m_FrequencyEnd = 1;
  double m_MinDb = -140;
  double m_MaxDb = 0;  // at least m_MinDb + 1 is used
  MValueToColor<5> m_Colors;

 private:
  std::vector<std::unique_ptr<MProcessingTask>> m_Tasks;  // owned
};
