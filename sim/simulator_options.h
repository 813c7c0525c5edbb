#pragma once

// How the simulated device misbehaves. All off gives a well-behaved device that answers every
// request with one whole frame. Read afresh for every answer, so changes apply at once.
struct SimulatorOptions {
    // Each answer in two writes, the first ending in the middle of the frame, `pauseMs` apart.
    bool splitFrames = false;
    // Two frames in one write: the answer to one request is held back and goes out together
    // with the answer to the next.
    bool joinFrames = false;
    // Random bytes (with CR, LF, "]" and "[" among them) written before each answer.
    int noiseBytes = 0;
    // Every Nth frame of a connection carries "02a5" in channel A; 0 never.
    int badFieldEvery = 0;
    // Accept connections and read requests, but never answer.
    bool silent = false;
    // Answer the next request with half a frame, wait `pauseMs`, then reset the connection once
    // the client has taken all that was written before (for at most two seconds).
    bool resetMidFrame = false;
    // Close the connection after each answer.
    bool closeAfterFrame = false;
    // Megabytes of noise sent once per connection, before the first answer.
    int floodMegabytes = 0;
    // The pause inside a split frame and before a reset, in milliseconds.
    int pauseMs = 50;
    // Each answer goes out this many milliseconds after its request came, give or take up to
    // `jitterMs` (evenly spread, never before the request). Answers keep the order of their
    // requests, and the frame's time stamp is the time the request came, unless `stampAtAnswer`.
    int delayMs = 0;
    int jitterMs = 0;
    // Stamp each frame when its answer leaves instead of when its request came: real devices do
    // either, and the two differ by the device's delay.
    bool stampAtAnswer = false;
    // Every Nth request of a connection is read but never answered; 0 never.
    int dropEvery = 0;
};
