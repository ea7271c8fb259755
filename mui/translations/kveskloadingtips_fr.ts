<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>KVeskLoadingTipsWidget</name>
    <message>
        <source>Press F1 in the.</source>
        <translation>Appuyez dans le document sur</translation>
    </message>
    <message>
        <source>office question so easy.</source>
        <translation>et les questions de bureautique deviennent simples.</translation>
    </message>
    <message>
        <source>Loading tips</source>
        <translation>Astuces de chargement</translation>
    </message>
</context>
<context>
    <name>KVeskScrollLabel</name>
    <message>
        <source>Press F1 to open this tip.</source>
        <translation>Appuyez sur F1 pour ouvrir cette astuce.</translation>
    </message>
</context>
</TS>
