// What the tests' own page scripts leave on the page's window for the test to read back. Each
// test file gives a name its own shape (a real session in one, a stand-in in another), so the
// names are declared here and their values are loosely typed.
interface Window {
  __violations: any;
  acceptSlowly: any;
  agent: any;
  answer: any;
  audio: any;
  capturedTracks: any;
  census: any;
  chatImages: any;
  connections: any;
  errors: any;
  events: any;
  files: any;
  fragment: any;
  gathered: any;
  heard: any;
  heardLevel: any;
  held: any;
  heldGrants: any;
  hostCalls: any;
  hostFrame: any;
  leaveHome: any;
  levelTrace: any;
  levelers: any;
  localStore: any;
  loudest: any;
  loudestPlayed: any;
  made: any;
  media: any;
  openDirect: any;
  pc: any;
  pickFile: any;
  played: any;
  receivedFrames: any;
  receivedVideo: any;
  receivedVoices: any;
  relay: any;
  releaseGrant: any;
  room: any;
  screenTrack: any;
  screen_: any;
  selectPeer: any;
  sendChosen: any;
  sendFile: any;
  sendsVoice: any;
  session: any;
  share: any;
  startVoice: any;
  testPng: any;
  toasts: any;
  track_: any;
  unstall: any;
}
