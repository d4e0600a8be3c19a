// What the benchmarks' inline page scripts leave on the page's window for the benchmark to call.
interface Window {
  // chat-list: a room with a stored history and the server's newest part of it, opened, then
  // messages fed in at a pace.
  seed(roomId: string, size: number, sent: number): Promise<void>;
  openRoom(roomId: string, size: number): Promise<{ rows: number; endShown: boolean; wall: number }>;
  feed(roomId: string, count: number, interval: number): Promise<{ lag: number }>;
  // voice-cpu: the plain connection of the floor, and the room's "everyone heard" check.
  plain(): Promise<void>;
  plainOffer(): Promise<RTCSessionDescriptionInit>;
  plainAnswer(offer: RTCSessionDescriptionInit): Promise<RTCSessionDescriptionInit>;
  plainComplete(answer: RTCSessionDescriptionInit): Promise<void>;
  hearsAll(count: number): boolean;
  // first-ring: each "call.ringing" frame's arrival and the first frame painted with its dialog.
  rings: { arrived: number; shown: number | null }[];
}
