// Which peer's screen the screen panel shows: the selected peer's when it is there and not
// hidden, else the first visible one in arrival order, else none ("").
export function visibleScreenPeers(streams: ReadonlyMap<string, MediaStream>, hidden: ReadonlyMap<string, boolean>): string[] {
  return Array.from(streams.keys()).filter((peer) => hidden.get(peer) !== true);
}

export function shownScreenPeer(
  streams: ReadonlyMap<string, MediaStream>,
  hidden: ReadonlyMap<string, boolean>,
  selectedPeer: string,
): string {
  if (selectedPeer !== '' && streams.has(selectedPeer) && hidden.get(selectedPeer) !== true) return selectedPeer;
  return visibleScreenPeers(streams, hidden)[0] ?? '';
}
