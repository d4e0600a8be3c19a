// Runs before the DeepFilterNet glue: the glue makes its text decoder when it loads, and
// Chromium 102's worklet scope has no TextDecoder.
import { FallbackTextDecoder } from './utf8Decoder';

const scope = globalThis as { TextDecoder?: unknown };
if (typeof scope.TextDecoder === 'undefined') scope.TextDecoder = FallbackTextDecoder;
