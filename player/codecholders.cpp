/*
 * Deleters behind the owning pointers, each handing FFmpeg's free call a local copy of the
 * pointer, which that call then clears.
 */
#include "player/codecholders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

void AvInputCloser::operator()(AVFormatContext *context) const
{
    avformat_close_input(&context);
}

void AvOutputCloser::operator()(AVFormatContext *context) const
{
    // The output's IO is closed only when it was opened and the muxer writes through one (no
    // AVFMT_NOFILE). The context is freed either way.
    if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
        avio_closep(&context->pb);
    avformat_free_context(context);
}

void AvCodecCloser::operator()(AVCodecContext *context) const
{
    avcodec_free_context(&context);
}

void AvPacketFree::operator()(AVPacket *packet) const
{
    av_packet_free(&packet);
}

void AvFrameFree::operator()(AVFrame *frame) const
{
    av_frame_free(&frame);
}

void AvBufferUnref::operator()(AVBufferRef *buffer) const
{
    av_buffer_unref(&buffer);
}

void SwsFree::operator()(SwsContext *context) const
{
    sws_freeContext(context);
}
