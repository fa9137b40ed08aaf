import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { observer } from "mobx-react-lite";
import { useState } from "react";
import { Modal, StyleSheet, View, type TextStyle, type ViewStyle } from "react-native";

import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import { errorText } from "@/shell";
import { NOT_INSTALLED, type DaemonInstallStore } from "@/stores/DaemonInstallStore";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import type { ColorRoles } from "@/theme/colors";
import { IconSize, Spacing } from "@/theme/scales";
import { useThemeStyles } from "@/theme/ThemeProvider";

import { DAEMON_DIALOG, daemonDialogMode, shownFailure } from "./daemonDialog";
import { IconLabel, InfoNote } from "./dialogParts";

export interface InstallDaemonModalProps {
  visible: boolean;
  onClose: () => void;
  installedVersion: string | null;
}

/** Asks the user to start or update the VPN service; on Windows it only tells. */
export const InstallDaemonModal = observer(function InstallDaemonModal({
  visible,
  onClose,
  installedVersion,
}: InstallDaemonModalProps) {
  const root = useRootStore();
  const store = root.daemonInstall as DaemonInstallStore;
  const { t } = useI18n();
  const { colors, styles } = useThemeStyles(makeStyles);
  const [failure, setFailure] = useState<string | null>(null);

  const mode = daemonDialogMode(store.platformName, store.needsUpdate);
  const look = DAEMON_DIALOG[mode];
  const busy = store.isStarting;

  const act = async () => {
    setFailure(null);
    try {
      if (mode === "update") {
        await store.updateDaemon();
        root.toast.success(t("daemonInstall.updateSuccess"));
      } else {
        await store.startDaemon();
        root.toast.success(t("daemonInstall.startSuccess"));
      }
    } catch (error) {
      setFailure(shownFailure(errorText(error)));
    }
  };
  const close = () => {
    if (mode === "update") root.toast.warn(t("daemonInstall.updateLaterWarning"));
    onClose();
  };

  const knownVersion = installedVersion !== null && installedVersion !== NOT_INSTALLED;
  return (
    <Modal visible={visible} transparent animationType="fade" onRequestClose={close}>
      <View style={styles.backdrop}>
        <View style={styles.card} testID={`daemon-modal-${mode}`}>
          <View style={styles.badge}>
            <MaterialIcons name={look.icon} size={IconSize.X12} color={colors.primary} />
          </View>
          <ThemedText size="F20" fontFamily="bold" style={styles.centred}>
            {t(look.title)}
          </ThemedText>
          <ThemedText size="F14" style={styles.description}>
            {t(look.description)}
          </ThemedText>
          {mode === "update" && knownVersion ? (
            <ThemedText fontFamily="mono" color="textSecondary">
              {t("daemonInstall.updateVersionInfo", {
                oldVersion: installedVersion,
                newVersion: store.appVersion,
              })}
            </ThemedText>
          ) : null}
          {failure !== null ? (
            <View style={styles.errorBox} testID="daemon-modal-error">
              <MaterialIcons name="error-outline" size={IconSize.X5} color={colors.textError} />
              <ThemedText color="textError" style={styles.errorText}>
                {failure}
              </ThemedText>
            </View>
          ) : null}
          {look.action ? (
            <ThemedButton
              onPress={() => void act()}
              disabled={busy}
              style={styles.wide}
              testID="daemon-modal-action"
            >
              <IconLabel
                icon={look.action.icon}
                label={t(busy ? look.action.busy : look.action.idle)}
                color="textOnPrimary"
                busy={busy}
              />
            </ThemedButton>
          ) : null}
          {busy ? null : (
            <ThemedButton variant="text" onPress={close} testID="daemon-modal-close">
              <ThemedText color="textSecondary">{t(look.dismiss)}</ThemedText>
            </ThemedButton>
          )}
          {look.note ? <InfoNote text={t(look.note)} /> : null}
        </View>
      </View>
    </Modal>
  );
});

const makeStyles = (colors: ColorRoles) =>
  ({
    backdrop: {
      ...StyleSheet.absoluteFill,
      backgroundColor: "rgba(0, 0, 0, 0.6)",
      padding: Spacing.X16,
      alignItems: "center",
      justifyContent: "center",
    },
    card: {
      width: "100%",
      maxWidth: 400,
      borderRadius: Spacing.X16,
      padding: Spacing.X20,
      gap: Spacing.X8,
      alignItems: "center",
      backgroundColor: colors.backgroundPrimary,
    },
    badge: {
      padding: Spacing.X8,
      borderRadius: 999,
      backgroundColor: `${colors.primary}15`,
    },
    centred: { textAlign: "center" },
    description: { textAlign: "center", lineHeight: 22 },
    errorBox: {
      flexDirection: "row",
      alignItems: "center",
      gap: Spacing.X4,
      alignSelf: "stretch",
      padding: Spacing.X8,
      borderRadius: Spacing.X4,
      backgroundColor: `${colors.textError}15`,
    },
    errorText: { flexShrink: 1 },
    wide: { alignSelf: "stretch" },
  }) satisfies Record<string, ViewStyle | TextStyle>;
