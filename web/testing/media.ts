// Stand-ins for the media tracks and streams jsdom lacks, shared by the audio, call and screen
// tests: a track keeps its kind, settings and state, counts its stops and fires the platform's
// events on the test's word.

export class FakeTrack extends EventTarget {
  static count = 0;
  readonly id = `track-${++FakeTrack.count}`;
  muted = false;
  readyState: MediaStreamTrackState = 'live';
  contentHint = '';
  /** How many times `stop` ran. */
  stopped = 0;
  constructor(readonly kind: 'audio' | 'video' = 'audio', private readonly settings: MediaTrackSettings = {}) {
    super();
  }
  getSettings() { return this.settings; }
  stop() {
    this.stopped += 1;
    this.readyState = 'ended';
  }
  fire(type: 'ended' | 'mute' | 'unmute') {
    if (type === 'ended') this.readyState = 'ended';
    else this.muted = type === 'mute';
    this.dispatchEvent(new Event(type));
  }
}

export class FakeStream {
  constructor(readonly tracks: FakeTrack[] = [new FakeTrack()]) {}
  getTracks() { return this.tracks; }
  getAudioTracks() { return this.tracks.filter((track) => track.kind === 'audio'); }
  getVideoTracks() { return this.tracks.filter((track) => track.kind === 'video'); }
}
