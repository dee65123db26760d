// The region processor: a per-portion function driven over a region walk.

#include "pixels/pixel_processor.h"

#include "config/vesk_check.h"

struct PixelProcessor
{
  void *data;
  PixelProcessorFunc func;
  PixelRegionIterator *iterator;   // none once the walk has ended
  int nthreads;                    // runs in progress on this processor
  int n_regions;
  PixelRegion *regions[4];
  ProgressReportFunc progress_report_func;
  void *progress_report_data;
};

// Runs portions from the current one until the walk ends or the progress
// function says stop; the iterator then still stands on the portion just
// done.
static void do_parallel_regions (PixelProcessor *processor)
{
  const PixelRegion *first = nullptr;
  for (int i = 0; i < processor->n_regions && !first; i++)
    first = processor->regions[i];

  processor->nthreads++;
  do
    {
      PixelRegion copies[4];
      PixelRegion *args[4] = { nullptr, nullptr, nullptr, nullptr };
      for (int i = 0; i < processor->n_regions; i++)
        if (processor->regions[i])
          {
            copies[i] = *processor->regions[i];
            args[i] = &copies[i];
          }
      processor->func (processor->data, args);

      if (processor->progress_report_func
          && !processor->progress_report_func (processor->progress_report_data,
                                               first->x, first->y, first->w, first->h))
        break;
    }
  while ((processor->iterator = pixel_regions_process (processor->iterator)));
  processor->nthreads--;
}

// The progress form's result: the processor while its walk stands, else
// none (the processor freed).
static PixelProcessor *pixel_processor_result (PixelProcessor *processor)
{
  if (processor->iterator)
    return processor;
  delete processor;
  return nullptr;
}

void pixel_regions_process_parallel (PixelProcessorFunc func, void *data, int n_regions,
                                     PixelRegion *r1, PixelRegion *r2, PixelRegion *r3,
                                     PixelRegion *r4)
{
  PixelRegion *regions[4] = { r1, r2, r3, r4 };
  pixel_regions_real_process_parallel (func, data, nullptr, nullptr, n_regions, regions);
}

PixelProcessor *pixel_regions_process_parallel_progress (PixelProcessorFunc func, void *data,
                                                         ProgressReportFunc progress_func,
                                                         void *progress_data, int n_regions,
                                                         PixelRegion *r1, PixelRegion *r2,
                                                         PixelRegion *r3, PixelRegion *r4)
{
  PixelRegion *regions[4] = { r1, r2, r3, r4 };
  return pixel_regions_real_process_parallel (func, data, progress_func, progress_data,
                                              n_regions, regions);
}

PixelProcessor *pixel_regions_real_process_parallel (PixelProcessorFunc func, void *data,
                                                     ProgressReportFunc progress_func,
                                                     void *progress_data, int n_regions,
                                                     PixelRegion *const *regions)
{
  if (n_regions < 1 || n_regions > 4)
    {
      g_message ("pixel_regions_real_process_parallel: Bad number of regions %d\n", n_regions);
      return nullptr;
    }
  vesk_return_val_if_fail (func.n_regions () == n_regions, nullptr);

  PixelRegionIterator *iterator = pixel_regions_register (n_regions, regions[0],
                                                          n_regions > 1 ? regions[1] : nullptr,
                                                          n_regions > 2 ? regions[2] : nullptr,
                                                          n_regions > 3 ? regions[3] : nullptr);
  if (!iterator)
    return nullptr;

  PixelProcessor *processor = new PixelProcessor{ data, func, iterator, 0, n_regions,
                                                  { nullptr, nullptr, nullptr, nullptr },
                                                  progress_func, progress_data };
  for (int i = 0; i < n_regions; i++)
    processor->regions[i] = regions[i];

  do_parallel_regions (processor);
  return pixel_processor_result (processor);
}

PixelProcessor *pixel_processor_continue (PixelProcessor *processor)
{
  vesk_return_val_if_fail (processor != nullptr, nullptr);
  // Continuing from inside the processor's own portion function would run
  // the walk from under it.
  vesk_return_val_if_fail (processor->nthreads == 0, processor);

  // The portion the run stopped on is done: running it again would apply an
  // in-place operation twice.
  if (processor->iterator)
    processor->iterator = pixel_regions_process (processor->iterator);
  if (processor->iterator)
    do_parallel_regions (processor);
  return pixel_processor_result (processor);
}

void pixel_processor_stop (PixelProcessor *processor)
{
  if (!processor)
    return;
  if (processor->iterator)
    processor->iterator = pixel_regions_process_stop (processor->iterator);
  delete processor;
}

void pixel_processor_free (PixelProcessor *processor)
{
  pixel_processor_stop (processor);
}
