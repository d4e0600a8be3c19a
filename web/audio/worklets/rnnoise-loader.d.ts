// The RNNoise loader kept from @sapphi-red/web-noise-suppressor (see workletBuild.ts).
declare module 'rnnoise-loader' {
  export interface DenoiseState {
    processFrame(frame: Float32Array): number;
    destroy(): void;
  }
  export class Rnnoise {
    readonly frameSize: number;
    static loadBinary(binary: ArrayBuffer | Uint8Array): Promise<Rnnoise>;
    createDenoiseState(): DenoiseState;
  }
}
