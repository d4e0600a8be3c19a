// Small WebAssembly stand-ins for the suppressor builds, assembled from text at test time.
import wabtInit from 'wabt';

async function assemble(text: string): Promise<Uint8Array<ArrayBuffer>> {
  const wabt = await wabtInit();
  const module = wabt.parseWat('standin.wat', text, { bulk_memory: true });
  try {
    return new Uint8Array(module.toBinary({}).buffer);
  } finally {
    module.destroy();
  }
}

/**
 * An RNNoise stand-in with the real build's exports: frames pass unchanged, `live_states`
 * counts states made and not destroyed.
 */
export function rnnoiseStandin(frameSize = 480): Promise<Uint8Array<ArrayBuffer>> {
  return assemble(`(module
  (memory (export "memory") 16)
  (table (export "__indirect_function_table") 1 funcref)
  (global $heap (mut i32) (i32.const 65536))
  (global $live (export "live_states") (mut i32) (i32.const 0))
  (func (export "__wasm_call_ctors"))
  (func (export "emscripten_stack_init"))
  (func (export "emscripten_stack_get_end") (result i32) (i32.const 16))
  (func (export "emscripten_stack_get_free") (result i32) (i32.const 60000))
  (func (export "stackSave") (result i32) (i32.const 60000))
  (func (export "stackRestore") (param i32))
  (func (export "stackAlloc") (param i32) (result i32) (i32.const 32768))
  (func (export "fflush") (param i32) (result i32) (i32.const 0))
  (func (export "__errno_location") (result i32) (i32.const 8))
  (func $malloc (export "malloc") (param $n i32) (result i32)
    (local $p i32)
    (local.set $p (global.get $heap))
    (global.set $heap (i32.add (global.get $heap) (i32.and (i32.add (local.get $n) (i32.const 15)) (i32.const -16))))
    (local.get $p))
  (func (export "free") (param i32))
  (func (export "rnnoise_get_frame_size") (result i32) (i32.const ${frameSize}))
  (func (export "rnnoise_create") (param i32) (result i32)
    (global.set $live (i32.add (global.get $live) (i32.const 1)))
    (call $malloc (i32.const 16)))
  (func (export "rnnoise_destroy") (param i32)
    (global.set $live (i32.sub (global.get $live) (i32.const 1))))
  (func (export "rnnoise_model_from_string") (param i32) (result i32) (i32.const 0))
  (func (export "rnnoise_model_free") (param i32))
  (func (export "rnnoise_process_frame") (param $st i32) (param $out i32) (param $in i32) (result f32)
    (memory.copy (local.get $out) (local.get $in) (i32.const ${frameSize * 4}))
    (f32.const 0))
)`);
}

/**
 * A DeepFilterNet stand-in with the bindings the glue expects: frames of 480, output = input ×
 * limit / 120 (gain 0.5 at 60 dB); `df_create_default` draws 32 random bytes; a frame whose first
 * sample is 1000 or more traps.
 */
export function deepFilterStandin(): Promise<Uint8Array<ArrayBuffer>> {
  return assemble(`(module
  (import "wbg" "__wbg_getRandomValues" (func $random (param i32 i32)))
  (import "wbg" "__wbindgen_throw" (func $throw (param i32 i32)))
  (memory (export "memory") 4)
  (global $sp (mut i32) (i32.const 4096))
  (global $heap (mut i32) (i32.const 8192))
  (global $states (mut i32) (i32.const 0))
  (global $live (export "live_states") (mut i32) (i32.const 0))
  (func (export "__wbindgen_add_to_stack_pointer") (param $d i32) (result i32)
    (global.set $sp (i32.add (global.get $sp) (local.get $d)))
    (global.get $sp))
  (func $malloc (export "__wbindgen_malloc") (param $n i32) (param $align i32) (result i32)
    (local $p i32)
    (local.set $p (global.get $heap))
    (global.set $heap (i32.add (global.get $heap) (local.get $n)))
    (local.get $p))
  (func (export "__wbindgen_free") (param $p i32) (param $n i32) (param $align i32)
    (if (i32.eq (i32.add (local.get $p) (local.get $n)) (global.get $heap))
      (then (global.set $heap (local.get $p)))))
  (func (export "df_create_default") (param $lim f32) (result i32)
    (local $st i32)
    (global.set $states (i32.add (global.get $states) (i32.const 1)))
    (local.set $st (i32.add (i32.const 1024) (i32.mul (global.get $states) (i32.const 64))))
    (call $random (i32.add (local.get $st) (i32.const 8)) (i32.const 32))
    (f32.store (local.get $st) (local.get $lim))
    (global.set $live (i32.add (global.get $live) (i32.const 1)))
    (local.get $st))
  (func (export "df_get_frame_length") (param i32) (result i32) (i32.const 480))
  (func (export "df_set_atten_lim") (param $st i32) (param $lim f32)
    (f32.store (local.get $st) (local.get $lim)))
  (func (export "__wbg_dfstate_free") (param i32)
    (global.set $live (i32.sub (global.get $live) (i32.const 1))))
  (func (export "df_process_frame") (param $ret i32) (param $st i32) (param $p i32) (param $n i32)
    (local $i i32) (local $g f32)
    (if (f32.ge (f32.load (local.get $p)) (f32.const 1000)) (then unreachable))
    (local.set $g (f32.div (f32.load (local.get $st)) (f32.const 120)))
    (block $done (loop $next
      (br_if $done (i32.ge_u (local.get $i) (local.get $n)))
      (f32.store (i32.add (local.get $p) (i32.shl (local.get $i) (i32.const 2)))
        (f32.mul (local.get $g) (f32.load (i32.add (local.get $p) (i32.shl (local.get $i) (i32.const 2))))))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br $next)))
    (i32.store (local.get $ret) (local.get $p))
    (i32.store offset=4 (local.get $ret) (local.get $n)))
)`);
}
