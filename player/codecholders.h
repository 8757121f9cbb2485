/*
 * Deleters and unique_ptr aliases for FFmpeg objects. Only forward declarations appear here, so
 * includers need no FFmpeg headers; the free calls live in codecholders.cpp.
 */
#ifndef CODECHOLDERS_H
#define CODECHOLDERS_H

#include <memory>

struct AVBufferRef;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Owners of FFmpeg objects, so every road out of a stage releases what it made.
struct AvInputCloser { void operator()(AVFormatContext *context) const; };
// Input and output contexts share a type but not a deleter. An input is closed together with its
// IO, while an output's IO is closed separately before the context is freed.
struct AvOutputCloser { void operator()(AVFormatContext *context) const; };
struct AvCodecCloser { void operator()(AVCodecContext *context) const; };
struct AvPacketFree { void operator()(AVPacket *packet) const; };
struct AvFrameFree { void operator()(AVFrame *frame) const; };
struct AvBufferUnref { void operator()(AVBufferRef *buffer) const; };
struct SwsFree { void operator()(SwsContext *context) const; };

using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputCloser>;
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputCloser>;
using AvCodecPtr = std::unique_ptr<AVCodecContext, AvCodecCloser>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using AvBufferPtr = std::unique_ptr<AVBufferRef, AvBufferUnref>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

#endif // CODECHOLDERS_H
