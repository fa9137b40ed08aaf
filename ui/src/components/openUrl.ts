import { shell } from "@/shell/plugins";

/** Opens an address with the desktop's handler, else in a new browser window. */
export async function openUrl(url: string): Promise<void> {
  try {
    await shell.open(url);
  } catch (error) {
    console.error("Failed to open URL:", error);
    window.open(url, "_blank");
  }
}
