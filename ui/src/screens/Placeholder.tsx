import { observer } from "mobx-react-lite";

import { Header, HeaderSpacer } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { useI18n } from "@/stores/hooks";

/** A tab root whose screen is still to come: the tab layout draws its header. */
export function TabRootPlaceholder({ testID }: { testID: string }) {
  return (
    <Content testID={testID}>
      <HeaderSpacer />
    </Content>
  );
}

/** A stacked screen still to come: its own header with a back button and title. */
export const StackPlaceholder = observer(function StackPlaceholder({
  titleKey,
  testID,
}: {
  titleKey: string;
  testID: string;
}) {
  const { t } = useI18n();
  return (
    <>
      <Header title={t(titleKey)} />
      <Content testID={testID} />
    </>
  );
});
