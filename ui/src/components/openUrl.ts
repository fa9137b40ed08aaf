import { redactValues } from "@/account/redact";
import { errorText } from "@/shell/bridge";
import { shell } from "@/shell/plugins";
import { pageConsole } from "@/utils/Logger";

/**
 * Opens an address with the desktop's handler, else in a new browser window. `secrets`
 * are values the address carries that no log line may show: the shell's error text may
 * quote the address.
 */
export async function openUrl(url: string, secrets: readonly string[] = []): Promise<void> {
  try {
    await shell.open(url);
  } catch (error) {
    pageConsole.error("Failed to open URL:", redactValues(errorText(error), secrets));
    window.open(url, "_blank");
  }
}
