export { AccountStack as default } from "@/screens/account/AccountStack";
