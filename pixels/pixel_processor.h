#pragma once

// The region processor: runs one function over every portion of one to four
// pixel regions walked in lockstep (pixels/pixel_region.h), in the calling
// thread, with an optional progress function that may stop the run.  A
// stopped run can be continued later or abandoned.
//
//   static void invert_portion (Levels *levels, PixelRegion *src, PixelRegion *dst);
//   ...
//   pixel_regions_process_parallel (invert_portion, levels, 2, &src, &dst);

#include "pixels/pixel_region.h"

#include <cstddef>
#include <type_traits>
#include <utility>

struct PixelProcessor;

// The function run on every portion: any `void f (T *data, PixelRegion *r1
// [, PixelRegion *r2 [, r3 [, r4]]])`.  It gets the caller's data and
// copies of the registered regions (none in place of a region given as
// none), which show the portion and which it may change freely.
class PixelProcessorFunc
{
public:
  template <typename T, typename... Regions>
    requires (sizeof...(Regions) >= 1 && sizeof...(Regions) <= 4
              && (std::is_same_v<Regions, PixelRegion *> && ...))
  PixelProcessorFunc (void (*func) (T *, Regions...))
    : func_ (reinterpret_cast<void (*) ()> (func)),
      invoke_ (&invoke<T, Regions...>),
      n_regions_ (int (sizeof...(Regions)))
  {
  }

  // How many regions the function takes.
  int n_regions () const { return n_regions_; }
  void operator() (void *data, PixelRegion *const *regions) const
  {
    invoke_ (func_, data, regions);
  }

private:
  template <typename T, typename... Regions>
  static void invoke (void (*func) (), void *data, PixelRegion *const *regions)
  {
    auto typed = reinterpret_cast<void (*) (T *, Regions...)> (func);
    [&]<std::size_t... I> (std::index_sequence<I...>) {
      typed (static_cast<T *> (data), regions[I]...);
    } (std::index_sequence_for<Regions...> ());
  }

  void (*func_) ();
  void (*invoke_) (void (*) (), void *, PixelRegion *const *);
  int n_regions_;
};

// Told the place and size of each finished portion (as the first region
// sees it); answering 0 stops the run after that portion.
using ProgressReportFunc = int (*) (void *progress_data, int x, int y, int w, int h);

// Runs func over the walk of the first n_regions of r1..r4 to the end.
void pixel_regions_process_parallel (PixelProcessorFunc func, void *data, int n_regions,
                                     PixelRegion *r1, PixelRegion *r2 = nullptr,
                                     PixelRegion *r3 = nullptr, PixelRegion *r4 = nullptr);
// The same with a progress report.  Answers the processor when the progress
// function stopped the run, else none; the caller then owns the processor and
// must continue or stop it (its tiles of the stopped portion stay locked).
PixelProcessor *pixel_regions_process_parallel_progress (PixelProcessorFunc func, void *data,
                                                         ProgressReportFunc progress_func,
                                                         void *progress_data, int n_regions,
                                                         PixelRegion *r1,
                                                         PixelRegion *r2 = nullptr,
                                                         PixelRegion *r3 = nullptr,
                                                         PixelRegion *r4 = nullptr);
// What both forward to; `regions` holds n_regions pointers.
PixelProcessor *pixel_regions_real_process_parallel (PixelProcessorFunc func, void *data,
                                                     ProgressReportFunc progress_func,
                                                     void *progress_data, int n_regions,
                                                     PixelRegion *const *regions);

// Runs the rest of a stopped run, from the portion after the one it stopped
// on.  Answers the processor when it is stopped again, else none (the
// processor is freed then).
PixelProcessor *pixel_processor_continue (PixelProcessor *processor);
// Ends a stopped run (or nothing for none), releasing its tiles, and frees
// the processor.
void pixel_processor_stop (PixelProcessor *processor);
// Stops the run when it still has a walk, else frees the processor.
void pixel_processor_free (PixelProcessor *processor);
