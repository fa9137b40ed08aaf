import { answerForLog } from "@/account/logText";
import { Toast } from "@/components/toast/Toast";
import type { ToastType } from "@/components/toast/ToastQueue";
import { Logger } from "@/utils/Logger";

const logger = new Logger("toast", "info");

/** Lets stores raise toasts without knowing the component that shows them. */
export class ToastStore {
  readonly storeName = "toast";

  constructor(readonly root?: unknown) {}

  async init(): Promise<void> {}

  show(type: ToastType, text: string, title = ""): void {
    // A toast shows its first lines only; the log keeps all it says, within the log's bound.
    logger.info(`Toast (${type}): ${answerForLog(title ? `${title}: ${text}` : text)}`);
    Toast.show({ type, title, text });
  }
  error(text: string): void {
    this.show("error", text);
  }
  info(text: string): void {
    this.show("info", text);
  }
  warn(text: string): void {
    this.show("warn", text);
  }
  success(text: string): void {
    this.show("success", text);
  }
}
