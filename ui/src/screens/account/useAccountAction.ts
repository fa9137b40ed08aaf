import { failureText } from "@/account/failureText";
import { failureForLog } from "@/account/logText";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { pageConsole } from "@/utils/Logger";
import { useSubmitting } from "@/utils/useSubmitting";

export interface AccountAction {
  /** The action; it says its own success and fails with the account client's failure. */
  run(): Promise<void>;
  /** The action's own failure text, for an answer that says nothing usable. */
  fallbackKey: string;
  /** The failure toast's title, when it has one. */
  titleKey?: string;
  /** Starts the console line that records a failure, such as "Assign email error:". */
  log?: string;
}

/**
 * An account action behind a button: one run per press however often it is pressed
 * while running, and its failure told in an error toast the user can act on.
 */
export function useAccountAction(): [boolean, (action: AccountAction) => Promise<void>] {
  const { toast } = useRootStore();
  const { t } = useI18n();
  const [busy, submit] = useSubmitting();
  const perform = (action: AccountAction) =>
    submit(async () => {
      try {
        await action.run();
      } catch (error) {
        if (action.log) pageConsole.error(action.log, failureForLog(error));
        const text = failureText(error, t, action.fallbackKey);
        toast.show("error", text, action.titleKey ? t(action.titleKey) : "");
      }
    });
  return [busy, perform];
}
