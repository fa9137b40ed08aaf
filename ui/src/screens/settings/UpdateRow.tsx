import { observer } from "mobx-react-lite";

import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";

import { SettingsValueRow } from "./SettingsRows";
import { pressUpdateRow, updateRowView, type AppUpdateView } from "./updateRow";

/** The program's own update: check, progress and install from the settings list. */
export const UpdateRow = observer(function UpdateRow() {
  const store: AppUpdateView = useRootStore().appUpdate;
  const { t } = useI18n();
  const view = updateRowView(store);
  const value =
    view.value === null ? null : "key" in view.value ? t(view.value.key) : view.value.text;
  return (
    <SettingsValueRow
      icon={view.icon}
      title={t(view.titleKey, view.titleOptions)}
      value={value}
      valueColor={store.error ? "textError" : undefined}
      onPress={() => void pressUpdateRow(store)}
      testID="settings-update"
    />
  );
});
