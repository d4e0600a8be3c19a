// Reads a file of the page's origin whole. Qt WebEngine 6.4 refuses fetch() on the host's own
// URL scheme (it offers no fetch flag for custom schemes before 6.6) but serves XMLHttpRequest
// there, as every browser does on http.

export interface FileReply {
  ok: boolean;
  bytes: ArrayBuffer;
}

export function readFile(path: string): Promise<FileReply> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', path);
    request.responseType = 'arraybuffer';
    request.onload = () => resolve({
      ok: request.status >= 200 && request.status < 300,
      bytes: request.response as ArrayBuffer,
    });
    request.onerror = () => reject(new TypeError(`Failed to load ${path}`));
    request.send();
  });
}
