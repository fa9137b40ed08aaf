// One native speed test: its configuration, its progress events and its cancellation.
import { command } from "@/shell/commands";
import { onEvent } from "@/shell/events";

import { convertNativeProgress, type SpeedtestUiProgress } from "./progress";
import { buildSpeedtestConfig, savePreferredProvider } from "./providers";

/**
 * Runs a test to its end (done or error) or until `signal` aborts it, handing every
 * progress event to `onProgress`; the provider an event names is remembered for the
 * next test.
 */
export async function runSpeedtest(
  onProgress: (progress: SpeedtestUiProgress) => void,
  signal: AbortSignal,
): Promise<void> {
  const config = buildSpeedtestConfig();
  let savedProvider: string | null = null;
  const unlisten = onEvent("speedtest-progress", (payload) => {
    const progress = convertNativeProgress(payload);
    onProgress(progress);
    if (progress.provider && progress.provider !== savedProvider) {
      savedProvider = progress.provider;
      savePreferredProvider(progress.provider);
    }
  });
  const cancel = () => void command("speedtest_cancel").catch(() => undefined);
  signal.addEventListener("abort", cancel);
  try {
    await command("speedtest_start", { config: JSON.stringify(config) });
  } finally {
    unlisten();
    signal.removeEventListener("abort", cancel);
  }
}
