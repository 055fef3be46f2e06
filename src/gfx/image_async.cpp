// The asynchronous image readers: one job record per request, decoded on a job-manager
// worker, handed to the caller's callback on that worker.
#include "core/job_manager.h"
#include "gfx/image_pixels.h"
#include "gfx/image_readers.h"

namespace {

// Turns a decode request into a heap-allocated job record and queues it on the job manager, so the
// encoded image is decoded away from the calling thread. The public functions differ only in the
// decoder they pick; they share one start path and one run path. The record's address travels as
// the job's integer argument, and whichever of the run or cancel function receives it deletes the
// record.
enum eDecoder : int32_t { eDecoder_PNG, eDecoder_JPEG, eDecoder_GIF, eDecoder_QOI };

// Job record of one request; the encoded data stays the caller's.
struct SImageDecodeJob {
    // Only the pointer is kept, so the buffer must stay valid and unchanged until the callback has
    // run or the job is cancelled.
    const void* data;
    int32_t length;
    uint8_t scale;                                // only the PNG job scales
    ImageDecodedCallback callback;
    void* value;                                  // the caller's, handed back
    eDecoder decoder;
};

void RunDecode(SImageDecodeJob* job)
{
    int width = -1, height = -1;
    unsigned char* pixels = nullptr;
    switch (job->decoder) {
    // ReadPNGFile would not do here: while g_pPNGFile is set it returns that picture, whatever
    // data it is given.
    case eDecoder_PNG: pixels = DecodePNGForJob(job->data, job->length, &width, &height, job->scale != 0); break;
    case eDecoder_JPEG: pixels = ReadJPEGFile(job->data, job->length, &width, &height); break;
    case eDecoder_GIF: pixels = ReadGIFFile(job->data, job->length, &width, &height, false, true); break;
    case eDecoder_QOI: pixels = ReadQOIFFile(job->data, job->length, &width, &height); break;
    }
    if (pixels == nullptr)
        width = height = -1;
    // Called on failure too, with null and -1 x -1. The pixels are not released here, so the
    // callback takes them over.
    job->callback(pixels, width, height, job->value);
}

void ReadPNGFileAsyncThreadFunc(int64_t argument)
{
    auto* job = reinterpret_cast<SImageDecodeJob*>(argument);
    RunDecode(job);
    delete job;
}

void ReadJPEGFileAsyncThreadFunc(int64_t argument) { ReadPNGFileAsyncThreadFunc(argument); }
void ReadGIFFileAsyncThreadFunc(int64_t argument) { ReadPNGFileAsyncThreadFunc(argument); }
void ReadQOIFileAsyncThreadFunc(int64_t argument) { ReadPNGFileAsyncThreadFunc(argument); }

// A job removed before it ran: its record goes, its callback is never called.
void CancelDecode(int64_t argument)
{
    delete reinterpret_cast<SImageDecodeJob*>(argument);
}

// False means nothing was queued and the callback will never come.
bool StartDecode(eDecoder decoder, JobFunction run, const void* data, int length, ImageDecodedCallback callback,
                 void* value, int task, bool scale)
{
    if (data == nullptr || length <= 0 || callback == nullptr || g_pJobMan == nullptr)
        return false;
    auto* job = new SImageDecodeJob{data, length, uint8_t(scale ? 1 : 0), callback, value, decoder};
    const int64_t id = g_pJobMan->AddNewJob(run, CancelDecode, reinterpret_cast<int64_t>(job), task, nullptr, 0, false);
    if (id < 0) {
        delete job;
        return false;
    }
    // By now a worker may already have run and deleted the record, so it must not be touched after
    // a successful add.
    return true;
}

}  // namespace

bool ReadPNGFileAsync(const void* data, int length, ImageDecodedCallback callback, void* value, int task, bool scale)
{
    return StartDecode(eDecoder_PNG, ReadPNGFileAsyncThreadFunc, data, length, callback, value, task, scale);
}

bool ReadJPEGFileAsync(const void* data, int length, ImageDecodedCallback callback, void* value, int task, bool)
{
    return StartDecode(eDecoder_JPEG, ReadJPEGFileAsyncThreadFunc, data, length, callback, value, task, false);
}

bool ReadGIFFileAsync(const void* data, int length, ImageDecodedCallback callback, void* value, int task, bool)
{
    return StartDecode(eDecoder_GIF, ReadGIFFileAsyncThreadFunc, data, length, callback, value, task, false);
}

bool ReadQOIFFileAsync(const void* data, int length, ImageDecodedCallback callback, void* value, int task, bool)
{
    return StartDecode(eDecoder_QOI, ReadQOIFileAsyncThreadFunc, data, length, callback, value, task, false);
}
