import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { observer } from "mobx-react-lite";
import {
  Modal,
  Pressable,
  ScrollView,
  StyleSheet,
  View,
  type TextStyle,
  type ViewStyle,
} from "react-native";
import { useSafeAreaInsets } from "react-native-safe-area-context";

import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import type { AppUpdateStore } from "@/stores/AppUpdateStore";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import type { ColorRoles } from "@/theme/colors";
import { IconSize, Spacing } from "@/theme/scales";
import { useThemeStyles } from "@/theme/ThemeProvider";

import { IconLabel, InfoNote } from "./dialogParts";
import { shownInstallFailure } from "./installFailure";

type Translate = (key: string, options?: Record<string, unknown>) => string;

function mainLabel(update: AppUpdateStore, t: Translate): string {
  if (update.installing) return t("appUpdate.installing");
  if (update.downloading)
    return t("appUpdate.downloadProgress", { progress: update.downloadProgress });
  return t("appUpdate.download");
}

/** The program update dialog: a bottom sheet when optional, a full page when mandatory. */
export const UpdateModal = observer(function UpdateModal() {
  const { appUpdate: update } = useRootStore();
  const { t } = useI18n();
  const insets = useSafeAreaInsets();
  const { colors, styles } = useThemeStyles(makeStyles);
  if (!update.available && !update.downloading && !update.installing) return null;

  const busy = update.downloading || update.installing;
  const dismissable = update.isDismissable;
  const close = () => {
    if (update.isDismissable) update.dismiss();
  };
  const install = () => void update.downloadAndInstall();

  const content = (
    <View style={styles.content} testID="update-modal">
      <View style={styles.header}>
        <ThemedText size="F20" fontFamily="bold" style={styles.title}>
          {t(update.mandatory ? "appUpdate.mandatoryTitle" : "appUpdate.title")}
        </ThemedText>
        {dismissable && (
          <Pressable
            accessibilityRole="button"
            accessibilityLabel={t("common.close")}
            onPress={close}
            style={styles.closeButton}
            testID="update-close"
          >
            <MaterialIcons name="close" size={IconSize.X5} color={colors.textPrimary} />
          </Pressable>
        )}
      </View>
      <View style={styles.version}>
        <ThemedText color="textSecondary">{t("appUpdate.newVersion")}</ThemedText>
        <ThemedText size="F24" fontFamily="bold" color="primary">
          {`v${update.version}`}
        </ThemedText>
      </View>
      {update.releaseNotes ? (
        <View style={styles.notes}>
          <ThemedText fontFamily="semiBold">{t("appUpdate.releaseNotes")}</ThemedText>
          <ScrollView style={styles.notesScroll}>
            <ThemedText color="textSecondary">{update.releaseNotes}</ThemedText>
          </ScrollView>
        </View>
      ) : null}
      {update.error !== null ? (
        <View style={styles.errorBox} testID="update-error">
          <ThemedText color="textError" style={styles.centred}>
            {shownInstallFailure(update.error, t)}
          </ThemedText>
          <ThemedButton variant="text" onPress={install} testID="update-retry">
            <IconLabel icon="refresh" label={t("appUpdate.retry")} color="primary" />
          </ThemedButton>
        </View>
      ) : (
        <ThemedButton onPress={install} disabled={busy} testID="update-install">
          <IconLabel
            icon="download"
            label={mainLabel(update, t)}
            color="textOnPrimary"
            busy={busy}
          />
        </ThemedButton>
      )}
      {update.mandatory ? (
        <InfoNote text={t("appUpdate.mandatoryMessage")} />
      ) : (
        <ThemedButton
          variant="text"
          onPress={close}
          disabled={busy}
          style={busy && styles.faded}
          testID="update-later"
        >
          <ThemedText color="textSecondary">{t("appUpdate.later")}</ThemedText>
        </ThemedButton>
      )}
    </View>
  );

  if (update.mandatory) {
    return (
      <Modal visible animationType="fade" onRequestClose={close}>
        <View style={styles.page}>
          <View style={styles.card}>{content}</View>
        </View>
      </Modal>
    );
  }
  return (
    <Modal visible transparent animationType="slide" onRequestClose={close}>
      <View style={styles.sheetHost}>
        <Pressable style={styles.backdrop} onPress={close} testID="update-backdrop" />
        <View style={[styles.sheet, { paddingBottom: Spacing.X16 + insets.bottom }]}>
          {content}
        </View>
      </View>
    </Modal>
  );
});

const makeStyles = (colors: ColorRoles) =>
  ({
    content: { gap: Spacing.X10 },
    header: { flexDirection: "row", alignItems: "center" },
    title: { flex: 1, textAlign: "center" },
    closeButton: { position: "absolute", right: 0, padding: Spacing.X2 },
    version: { alignItems: "center", gap: Spacing.X2 },
    notes: {
      backgroundColor: colors.backgroundSecondary,
      borderRadius: Spacing.X4,
      padding: Spacing.X8,
      gap: Spacing.X4,
    },
    notesScroll: { maxHeight: 200 },
    errorBox: {
      backgroundColor: `${colors.textError}15`,
      borderRadius: Spacing.X4,
      padding: Spacing.X8,
      alignItems: "center",
      gap: Spacing.X4,
    },
    centred: { textAlign: "center" },
    faded: { opacity: 0.4 },
    page: {
      flex: 1,
      backgroundColor: colors.backgroundPrimary,
      alignItems: "center",
      justifyContent: "center",
      padding: Spacing.X16,
    },
    card: {
      width: "100%",
      maxWidth: 500,
      maxHeight: "80%",
      borderRadius: Spacing.X16,
      padding: Spacing.X16,
      backgroundColor: colors.backgroundPrimary,
    },
    sheetHost: { flex: 1, justifyContent: "flex-end" },
    backdrop: { ...StyleSheet.absoluteFill, backgroundColor: "rgba(0, 0, 0, 0.5)" },
    sheet: {
      maxHeight: "90%",
      borderTopLeftRadius: Spacing.X16,
      borderTopRightRadius: Spacing.X16,
      padding: Spacing.X16,
      backgroundColor: colors.backgroundPrimary,
    },
  }) satisfies Record<string, ViewStyle | TextStyle>;
