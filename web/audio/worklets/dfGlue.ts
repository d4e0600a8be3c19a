// Glue of the DeepFilterNet WebAssembly build: synchronous instantiation from a compiled module
// and the calls the processor makes. Imports and exports follow the build's bindings; frames
// cross as float arrays in the build's memory. Text comes back only as error messages.

interface DfExports {
  memory: WebAssembly.Memory;
  __wbindgen_malloc(size: number, align: number): number;
  __wbindgen_free(ptr: number, size: number, align: number): void;
  __wbindgen_add_to_stack_pointer(delta: number): number;
  df_create_default(attenuationLimit: number): number;
  df_get_frame_length(handle: number): number;
  df_process_frame(retptr: number, handle: number, ptr: number, length: number): void;
  df_set_atten_lim(handle: number, limit: number): void;
  __wbg_dfstate_free(handle: number): void;
}

let wasm: DfExports | undefined;
const decoder = new TextDecoder('utf-8', { ignoreBOM: true, fatal: true });
decoder.decode();

function bytes(ptr: number, length: number): Uint8Array<ArrayBuffer> {
  return new Uint8Array(wasm!.memory.buffer as ArrayBuffer, ptr, length);
}

function imports(): WebAssembly.Imports {
  return {
    wbg: {
      __wbg_getRandomValues: (ptr: number, length: number) => {
        (globalThis as unknown as { crypto: Crypto }).crypto.getRandomValues(bytes(ptr, length));
      },
      __wbindgen_throw: (ptr: number, length: number) => {
        throw new Error(decoder.decode(bytes(ptr, length)));
      },
    },
  };
}

/** Instantiates the build once per scope; later calls keep the first instance. */
export function initSync(module: WebAssembly.Module): void {
  if (wasm) return;
  wasm = new WebAssembly.Instance(module, imports()).exports as unknown as DfExports;
}

export function df_create_default(attenuationLimit: number): number {
  return wasm!.df_create_default(attenuationLimit) >>> 0;
}

export function df_get_frame_length(handle: number): number {
  return wasm!.df_get_frame_length(handle) >>> 0;
}

export function df_process_frame(handle: number, frame: Float32Array): Float32Array {
  const exports = wasm!;
  const retptr = exports.__wbindgen_add_to_stack_pointer(-16);
  try {
    const ptr = exports.__wbindgen_malloc(frame.length * 4, 4);
    new Float32Array(exports.memory.buffer, ptr, frame.length).set(frame);
    exports.df_process_frame(retptr, handle, ptr, frame.length);
    const [outPtr, outLength] = new Int32Array(exports.memory.buffer, retptr, 2);
    const result = new Float32Array(exports.memory.buffer, outPtr!, outLength!).slice();
    exports.__wbindgen_free(outPtr!, outLength! * 4, 4);
    return result;
  } finally {
    exports.__wbindgen_add_to_stack_pointer(16);
  }
}

export function df_set_atten_lim(handle: number, limit: number): void {
  wasm!.df_set_atten_lim(handle, limit);
}

/** Releases a model state made by df_create_default. */
export function df_free(handle: number): void {
  wasm!.__wbg_dfstate_free(handle);
}
